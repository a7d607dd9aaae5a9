// qel search puts the records whose code is exactly the text (as a scanner
// types it off a label) before the records that merely hold it, in either
// database; every record still comes once.
#include <gtest/gtest.h>

#include "records/DatabaseLayout.h"
#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"

namespace {

using qeltest::Qel;

const records::Field& FieldNamed(const records::DatabaseLayout& db, std::string_view name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no field " + std::string(name));
}

std::string DataSet() {
  const std::string dir = entry_test::MakeDataSetDirectory("WILLOWMERE YARD", 1);
  const records::DatabaseLayout& software = records::SoftwareLayout();
  const records::DatabaseLayout& hardware = records::HardwareLayout();
  safety::Bytes titled = safety::MakeRecord(software, "S-9", "ACCT", "A-3");
  records::SetFieldText(titled.data(), FieldNamed(software, "SOFTWARE TITLE"), "TOOLKIT K1 EDITION");
  entry_test::InDirectory(dir, [&] {
    // The exact codes last in the data files: found first all the same.
    safety::WriteDatabase(software, {safety::MakeRecord(software, "XK1", "ACCT", "A-1"),
                                     safety::MakeRecord(software, "K10", "OPS", "A-2"), titled,
                                     safety::MakeRecord(software, "K1", "ACCT", "A-4")});
    safety::WriteDatabase(hardware, {safety::MakeRecord(hardware, "AK1B", "OPS", "H-1"),
                                     safety::MakeRecord(hardware, "K1", "OPS", "H-2")});
  });
  return dir;
}

TEST(QelSearchExactCode, RecordsWithTheCodeComeFirst) {
  const std::string dir = DataSet();
  const e2e::RunResult exact = Qel(dir, {"search", "K1"});
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.out,
            "software  K1  ACCT  DEPT SER NUM: K1\n"
            "hardware  K1  OPS  PLANT PROPERTY NUMBER: K1\n"
            "software  XK1  ACCT  DEPT SER NUM: XK1\n"
            "software  K10  OPS  DEPT SER NUM: K10\n"
            "software  S-9  ACCT  SOFTWARE TITLE: TOOLKIT K1 EDITION\n"
            "hardware  AK1B  OPS  PLANT PROPERTY NUMBER: AK1B\n");
  // A code is exact in its case: in another case nothing comes first.
  EXPECT_EQ(Qel(dir, {"search", "k1"}).out,
            "software  XK1  ACCT  DEPT SER NUM: XK1\n"
            "software  K10  OPS  DEPT SER NUM: K10\n"
            "software  S-9  ACCT  SOFTWARE TITLE: TOOLKIT K1 EDITION\n"
            "software  K1  ACCT  DEPT SER NUM: K1\n"
            "hardware  AK1B  OPS  PLANT PROPERTY NUMBER: AK1B\n"
            "hardware  K1  OPS  PLANT PROPERTY NUMBER: K1\n");
}

TEST(QelSearchExactCode, CsvRowsInTheSameOrder) {
  const e2e::RunResult csv = Qel(DataSet(), {"search", "--csv", "K1"});
  EXPECT_EQ(csv.status, 0);
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = csv.out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    rows.push_back(csv.out.substr(at, end - at));
  }
  ASSERT_EQ(rows.size(), 7u);  // the header and six records
  const std::vector<std::string> starts = {"software,", "hardware,", "software,", "software,", "software,",
                                           "hardware,"};
  const std::vector<std::string> codes = {",K1,", ",K1,", ",XK1,", ",K10,", ",S-9,", ",AK1B,"};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(rows[i + 1].rfind(starts[i], 0), 0u) << rows[i + 1];
    EXPECT_NE(rows[i + 1].find(codes[i]), std::string::npos) << rows[i + 1];
  }
}

}  // namespace
