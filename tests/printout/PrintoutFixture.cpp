/*
 * Supports in-process tests of printout: it builds the data files, feeds a scripted run and turns
 * the printed bytes into text that can be compared. SetUp has to come first, because it makes the
 * temporary directory and installs the backend through which keys go in and screen and printer
 * output come back. The Write methods then lay down files under relative names, and Run or
 * RunUntilWaiting queues keys and calls the program. A run ends by a return or by one of two
 * exceptions, and the two runners differ in which end they accept.
 */
#include "tests/printout/PrintoutFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "keyed/Keyed.h"
#include "platform/Backend.h"
#include "platform/Files.h"

#include "platform/InProcessRuns.h"
#include "reports/Printout.h"
#include "records/DatabaseLayout.h"
#include "tests/support/SiteConfig.h"
#include "tests/support/WholeFiles.h"

namespace printout_test {

std::string Visible(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Where char is signed, a byte such as E9 would otherwise be negative and print as FFFFFFE9.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Only a complete pair is folded, and the extra step skips its LF. "A\r\nB\r" becomes A, a
    // line end, then B<0D>.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      ++i;
    } else if (c == 0x1B) {
      out += "<ESC>";
    } else if (c == 0x0C) {
      out += "<FF>\n";
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  // Stepping by one finds overlaps: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Empty input passes, so a test that expects output must check the content too.
bool LineEndsAreCrLf(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

std::string ExpectedFile(const std::string& name) {
  const std::string path = std::string(QEL_PRINTOUT_EXPECTED_DIR) + "/" + name;
  EXPECT_TRUE(test_support::FileExists(path)) << "missing expected file " << name;
  return test_support::ReadFileIfAny(path);
}

void PrintoutTest::SetUp() {
  temp_.emplace("printout");
  dir_ = temp_->Path();
  platform::ClearHaltHooks();
  ownBackend_ = std::make_unique<platform::MemoryBackend>();
  backend_ = ownBackend_.get();
  platform::UseBackend(backend_);
}

void PrintoutTest::TearDown() {
  temp_.reset();
  platform::ClearHaltHooks();
}

// The pointer is borrowed, so the caller's backend must outlive the runs. Both pointers change
// together because keys are queued on backend_ while the program reads from the platform's.
void PrintoutTest::UseBackend(platform::MemoryBackend* backend) {
  backend_ = backend;
  platform::UseBackend(backend_);
}

void PrintoutTest::WriteConfig(std::int16_t printerType) {
  test_support::WriteSiteConfig(".", "TEST SITE", static_cast<std::uint16_t>(printerType));
}

namespace {

template <typename Record>
void WriteDatabase(const records::DatabaseLayout& layout, const std::vector<Slot<Record>>& slots) {
  static_assert(sizeof(Record) <= keyed::kMaxDataRecSize);
  keyed::SetReadOnly(false);
  keyed::InitKit();
  keyed::DataFile data;
  keyed::MakeFile(data, layout.DataFileName, static_cast<std::int16_t>(layout.RecordSize));
  // A failure here leaves only this function; the calling test goes on.
  ASSERT_TRUE(keyed::StatusOk);
  std::vector<std::int32_t> toDelete;
  for (const Slot<Record>& slot : slots) {
    std::int32_t number = 0;
    keyed::AddRec(data, number, &slot.record);
    if (slot.deleted) toDelete.push_back(number);
  }
  // Deleting waits until every record is added, so no later AddRec has a freed slot to reuse and
  // slot numbers follow the list. With slot 2 of 5 deleted, the menu counts 4 records while a
  // report still passes 5 slots.
  for (std::int32_t number : toDelete) keyed::DeleteRec(data, number);
  keyed::CloseFile(data);
  for (const records::IndexLayout& ix : layout.Indexes) {
    keyed::IndexFile index;
    keyed::MakeIndex(index, ix.FileName, ix.KeyLength, ix.Duplicates);
    keyed::CloseIndex(index);
  }
}

}  // namespace

void PrintoutTest::WriteHardware(const std::vector<Slot<records::HardwareRecord>>& slots) {
  WriteDatabase(records::HardwareLayout(), slots);
}

void PrintoutTest::WriteSoftware(const std::vector<Slot<records::SoftwareRecord>>& slots) {
  WriteDatabase(records::SoftwareLayout(), slots);
}

int PrintoutTest::Run(const std::string& keys) {
  backend_->PushKeys(keys);
  try {
    return reports::RunPrintout();
  } catch (const platform::Halted& halted) {
    return halted.exitCode;
  } catch (const platform::ScriptExhausted&) {
    ADD_FAILURE() << "printout waited for a key after the script ended";
    return -1;
  }
}

// Here running out of keys is the success case, hence the empty handler; a return or a halt fails
// the test.
void PrintoutTest::RunUntilWaiting(const std::string& keys) {
  backend_->PushKeys(keys);
  try {
    reports::RunPrintout();
    ADD_FAILURE() << "printout ended instead of waiting for a key";
  } catch (const platform::ScriptExhausted&) {
  } catch (const platform::Halted& halted) {
    ADD_FAILURE() << "printout ended with " << halted.exitCode;
  }
}

records::HardwareRecord Hardware(const std::string& dept, const std::string& division) {
  records::HardwareRecord r{};
  r.Dept.assign(dept);
  r.Division.assign(division);
  r.RecordMark.assign("H ");
  return r;
}

records::SoftwareRecord Software(const std::string& dept, const std::string& division,
                                  const std::string& categoryCode) {
  records::SoftwareRecord r{};
  r.Dept.assign(dept);
  r.Division.assign(division);
  r.CategoryCode.assign(categoryCode);
  r.RecordMark.assign("S ");
  return r;
}

}  // namespace printout_test
