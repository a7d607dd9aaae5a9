// A small data set for the qel serve tests, written without the kit: a site
// name, software and hardware records with a few departments, divisions,
// categories and marks, a deleted slot, one record with code page 437
// letters.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/DatabaseLayout.h"
#include "tests/serve/ServeProcess.h"

namespace servetest {

struct Fields {
  std::string Code, Dept, Division, What, Extra, CategoryCode, Mark;
};

// The field of `db` named `name`.
const records::Field& Named(const records::DatabaseLayout& db, const std::string& name);

// Writes the four files of `db` in `dir` from `records` (a record with the
// code "-" is a deleted slot).
void WriteRecords(const std::string& dir, const records::DatabaseLayout& db,
                  const std::vector<Fields>& records);

// The data set every page test reads.
void WriteSampleSet(const std::string& dir);

// A data set of more records than a page holds, imported as a user would:
// `software` and `hardware` records whose codes do not follow their order
// in the file, with departments in mixed case, and many equal rooms.
void WriteLongSet(const std::string& dir, int software, int hardware);

// The record codes a page's tables link to, in page order.
std::vector<std::string> LinkedCodes(const std::string& html);

// Runs a shell command, returns its standard output.
std::string Shell(const std::string& command);

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string dir_;
};

}  // namespace servetest
