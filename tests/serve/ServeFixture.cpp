/*
 * Makes the data sets the serve tests run on, and gives each test a directory of its own for them.
 * The small sets are written slot by slot straight into the database files, which allows empty
 * slots and odd marks; the long set goes through CSV files and qel import. Both start with qel
 * init, which names the site. The remaining helpers read results back: the codes linked in a page,
 * and the output of a shell command.
 */
#include "tests/serve/ServeFixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"

namespace servetest {

// Throws rather than returning nothing, so a misspelt field name stops the test at once.
const records::Field& Named(const records::DatabaseLayout& db, const std::string& name) {
  for (const records::Field& field : db.Fields) {
    if (field.Name == name) return field;
  }
  throw std::logic_error("no field " + name);
}

// A record with the code "-" becomes an empty slot, so the records after it keep their places. The
// working directory of the whole process is changed while the files are written, then put back.
void WriteRecords(const std::string& dir, const records::DatabaseLayout& db,
                  const std::vector<Fields>& records) {
  // Compared by address: `db` must be the very object SoftwareLayout() returns, not a copy.
  const bool software = &db == &records::SoftwareLayout();
  safety::Slots slots;
  for (const Fields& f : records) {
    if (f.Code == "-") {
      slots.push_back(std::nullopt);
      continue;
    }
    safety::Bytes record = safety::MakeRecord(db, f.Code, f.Dept, "A" + f.Code);
    records::SetFieldText(record.data(), Named(db, "DIVISION"), f.Division);
    records::SetFieldText(record.data(), Named(db, software ? "SOFTWARE TITLE" : "ITEM"), f.What);
    records::SetFieldText(record.data(), Named(db, software ? "CATEGORY" : "DEDICATED SYSTEM"), f.Extra);
    if (software) records::SetFieldText(record.data(), Named(db, "CATEGORY CODE"), f.CategoryCode);
    if (!f.Mark.empty()) records::SetFieldText(record.data(), db.MarkField, f.Mark);
    slots.push_back(record);
  }
  // With a null buffer getcwd allocates the string itself, hence the free below.
  char* previous = getcwd(nullptr, 0);
  if (chdir(dir.c_str()) != 0) throw std::runtime_error("no directory " + dir);
  safety::WriteDatabase(db, slots);
  if (chdir(previous) != 0) throw std::runtime_error("no way back");
  std::free(previous);
}

// The tests count on these values. The empty fourth slot makes S-6 the sixth, which is the record
// /record/software/6 shows.
void WriteSampleSet(const std::string& dir) {
  qeltest::Qel(dir, {"init", "--site", "FERNGROVE DEPOT", "--printer", "1"});
  WriteRecords(dir, records::SoftwareLayout(),
               {{"S-1", "sales", "NORTH", "Widget Writer", "WP", "1", ""},
                {"S-2", "SALES", "south", "Ledger", "DBASE", "2", ""},
                {"S-3", "Acct", "NORTH", "widget calc", "WP", "1", ""},
                {"-", "", "", "", "", "", ""},
                {"S-5", "SALES", "NORTH", "Odd mark", "WP", "1", "X "},
                {"S-6", "Acct", "East", "\x82t\xe1 \x9c", "OTHER", "8", ""}});
  WriteRecords(dir, records::HardwareLayout(),
               {{"P-1", "SALES", "NORTH", "Widget box", "yes", "", ""},
                {"P-2", "acct", "NORTH", "Printer", "NO", "", ""},
                {"P-3", "sales", "SOUTH", "Scanner", "YES", "", ""}});
}

void WriteLongSet(const std::string& dir, int software, int hardware) {
  qeltest::Qel(dir, {"init", "--site", "FERNGROVE DEPOT", "--printer", "1"});
  static const char* const kDepts[] = {"Sales", "SALES", "stores", "Acct", "Field Office"};
  static const char* const kDivisions[] = {"North", "south", "East"};
  static const char* const kTitles[] = {"Quillpad", "ledgerline", "Tallysheet", "Brightchart", "Copperplate",
                                        "numbercrunch", "Drafting Aid"};
  // The values are written in the order of the header's columns. The stream closes when the call
  // returns, so each file is complete before its import.
  const auto write = [&](const char* file, const char* header, const char* prefix, int count) {
    std::ofstream out(dir + "/" + file, std::ios::binary);
    out << header << "\r\n";
    // With 1300 records the codes run 1000, 1119, 1238 and so on, none twice, and all have four
    // digits, so they sort alike as text and as numbers.
    for (int i = 0; i < count; ++i) {
      // Codes spread over the file: 7919 is prime to every count used.
      out << prefix << (1000 + (i * 7919) % count) << "," << kDepts[i % 5] << "," << kDivisions[i % 3] << ","
          << kTitles[i % 7] << " " << i % 11 << ",B" << i % 4 << ",R" << (i * 37) % 50 << ",Ferngrove Supply,AS-"
          << i % 13 << "\r\n";
    }
  };
  write("s.csv", "DEPT SER NUM,DEPT,DIVISION,SOFTWARE TITLE,BUILDING NUMBER,ROOM NUMBER,MANUFACTURER,ASDP NUMBER", "S-", software);
  write("h.csv", "PLANT PROPERTY NUMBER,DEPT,DIVISION,ITEM,BUILDING NUMBER,ROOM NUMBER,MANUFACTURER,ASDP NUMBER", "P-", hardware);
  qeltest::Qel(dir, {"import", "s.csv", "--db", "software"});
  qeltest::Qel(dir, {"import", "h.csv", "--db", "hardware"});
}

// Takes only links to numbered records, in page order, repeats included.
std::vector<std::string> LinkedCodes(const std::string& html) {
  static const std::regex kLink("<a href=\"/record/[a-z]+/[0-9]+\">([^<]*)</a>");
  std::vector<std::string> codes;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kLink); it != std::sregex_iterator(); ++it) {
    codes.push_back((*it)[1]);
  }
  return codes;
}

// Returns standard output alone and drops the exit status; a command that cannot be started gives
// an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

void ServeTest::SetUp() {
  // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
  // X's.
  char pattern[] = "/tmp/qel-serve-XXXXXX";
  dir_ = mkdtemp(pattern);
}

void ServeTest::TearDown() { std::filesystem::remove_all(dir_); }

}  // namespace servetest
