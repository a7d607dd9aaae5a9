// The server's search image against the search qel search runs
// (tools::SearchDatabase): the same records, in the same order, with the
// same first field holding the text, for needles of every kind, each alone
// and all in one shared sweep; and the search page against `qel search`.
#include <unistd.h>

#include <random>
#include <regex>

#include "keyed/Keyed.h"
#include "tests/qel/QelRun.h"
#include "tests/safety/Fixture.h"
#include "tests/serve/ServeFixture.h"
#include "tools/RecordText.h"
#include "tools/Search.h"
#include "tools/SearchImage.h"

namespace servetest {
namespace {

// Letters of both cases (code page 437 ones too: é É ç Ç ñ Ñ ö Ö), digits,
// space, punctuation and the odd NUL and high byte that a damaged or
// foreign record may hold.
const std::string kAlphabet = std::string("abcXYZwidgetWIDGET 0123-./") + "\x82\x90\x87\x80\xa4\xa5\x94\x99" +
                              std::string(1, '\0') + "\xe1\xfe";

// `count` records (every seventh slot deleted) with every form field filled
// with text of random length from kAlphabet.
safety::Slots RandomSlots(const records::DatabaseLayout& db, int count, std::mt19937& random) {
  safety::Slots slots;
  for (int i = 0; i < count; ++i) {
    if (i % 7 == 3) {
      slots.push_back(std::nullopt);
      continue;
    }
    safety::Bytes record = safety::MakeRecord(db, "C" + std::to_string(i), "Dept", "A1");
    for (const records::Field* field : tools::FormFields(db)) {
      std::string text(random() % (field->MaxLength + 1u), ' ');
      for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
      records::SetFieldText(record.data(), *field, text);
    }
    slots.push_back(record);
  }
  return slots;
}

struct Found {
  std::int32_t Slot;
  std::string Field;
  bool operator==(const Found&) const = default;
};

std::vector<Found> ByQelSearch(const records::DatabaseLayout& db, const std::string& needle) {
  std::vector<Found> found;
  tools::SearchDatabase(db, needle, [&](const tools::SearchHit& hit) {
    found.push_back({hit.Slot, std::string(hit.Matched->Name)});
  });
  return found;
}

std::vector<Found> ByImage(const tools::SearchImage& image, const std::vector<tools::SearchImage::Hit>& hits) {
  std::vector<Found> found;
  for (const auto& hit : hits) found.push_back({image.Slot(hit.Record), std::string(image.FieldOf(hit).Name)});
  return found;
}

TEST_F(ServeTest, TheSearchImageFindsWhatQelSearchFindsInItsOrder) {
  std::mt19937 random(24);
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  keyed::InitKit();
  for (const records::DatabaseLayout* db : {&records::SoftwareLayout(), &records::HardwareLayout()}) {
    const safety::Slots slots = RandomSlots(*db, 3000, random);
    safety::WriteDatabase(*db, slots);
    const tools::SearchImage image = tools::SearchImage::Read(*db, database::RecordReads::kOnce);
    ASSERT_TRUE(image.Present());
    // Needles of set kinds, then pieces cut from records at random: some
    // run from one field into the next, which must find nothing there.
    std::vector<std::string> needles = {"", "a", "A", "widget", "WIDGET", "wIdGeT 0", "\x82", "\x90", "\x87\x80",
                                        "\xa4", std::string(1, '\xe1'), "-./", std::string("x\0y", 3), "zzzzqqq",
                                        std::string(60, 'a')};
    std::string all;
    for (const auto& slot : slots) {
      if (!slot) continue;
      for (const records::Field* field : tools::FormFields(*db)) all += records::FieldText(slot->data(), *field);
    }
    for (int i = 0; i < 150; ++i) {
      const std::size_t length = 1 + random() % 12;
      const std::size_t at = random() % (all.size() - length);
      needles.push_back(all.substr(at, length));
    }
    std::vector<std::vector<tools::SearchImage::Hit>> shared;
    std::vector<std::string> folded = needles;
    for (std::string& needle : folded) tools::FoldForSearch(needle);
    image.Find(folded, shared);
    ASSERT_EQ(shared.size(), needles.size());
    int finding = 0;
    for (std::size_t i = 0; i < needles.size(); ++i) {
      const std::vector<Found> expected = ByQelSearch(*db, needles[i]);
      std::vector<std::vector<tools::SearchImage::Hit>> alone;
      image.Find({folded[i]}, alone);
      EXPECT_EQ(ByImage(image, alone[0]), expected) << db->Word << " needle " << i;
      EXPECT_EQ(ByImage(image, shared[i]), expected) << db->Word << " needle " << i << " in the shared sweep";
      if (!expected.empty()) ++finding;
    }
    EXPECT_GT(finding, 100) << "the needles should mostly find something";
    // A record rebuilt from the image shows its form fields as stored.
    std::vector<std::uint8_t> rebuilt;
    image.RebuildRecord(5, rebuilt);
    const safety::Bytes& original = *slots[static_cast<std::size_t>(image.Slot(5)) - 1];
    for (const records::Field* field : tools::FormFields(*db)) {
      EXPECT_EQ(records::FieldText(rebuilt.data(), *field), records::FieldText(original.data(), *field));
    }
  }
  ASSERT_EQ(chdir(previous), 0);
  std::free(previous);
}

// Each hit as qel search prints it: the database, the code and the field.
std::vector<std::string> QelSearchHits(const std::string& dir, const std::string& text) {
  std::vector<std::string> hits;
  const auto run = qeltest::Qel(dir, {"search", text});
  static const std::regex kLine("([a-z]+)  ([^ ]*)  .*  ([A-Z ]+): .*");
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kLine)) hits.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
  }
  return hits;
}

// Each hit as the search page shows it.
std::vector<std::string> PageHits(const std::string& html) {
  std::vector<std::string> hits;
  static const std::regex kRow("<tr><td><a href=\"/record/([a-z]+)/[0-9]+\">([^<]*)</a></td>.*<td>([A-Z ]+)</td></tr>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kRow); it != std::sregex_iterator(); ++it) {
    hits.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
  }
  return hits;
}

TEST_F(ServeTest, TheSearchPageListsWhatQelSearchPrintsInItsOrder) {
  WriteSampleSet(dir_);
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();
  for (const char* text : {"widget", "WIDGET", "north", "s-", "\xc3\xa9t\xc3\xa1", "\xc3\x89T", "nothing here"}) {
    const std::vector<std::string> expected = QelSearchHits(dir_, text);
    auto page = server.Get("/search?q=" + httplib::detail::encode_query_param(text));
    ASSERT_TRUE(page);
    EXPECT_EQ(PageHits(page->body), expected) << text;
  }
  EXPECT_FALSE(QelSearchHits(dir_, "widget").empty());
}

// A code read off a label: the record whose code is the text comes first
// on the search page, as in qel search, though it stands later in the file;
// and the address of a label's QR code redirects to its record's page.
TEST_F(ServeTest, AScannedCodeComesFirstAndItsAddressRedirectsToTheRecord) {
  qeltest::Qel(dir_, {"init", "--site", "FERNGROVE DEPOT", "--printer", "1"});
  WriteRecords(dir_, records::SoftwareLayout(),
               {{"AB/12-2", "SALES", "NORTH", "Widget Writer", "WP", "1", ""},
                {"AB/12", "ACCT", "SOUTH", "Ledger", "DBASE", "2", ""},
                {"CD 34/5", "ACCT", "EAST", "Atlas", "WP", "1", ""}});
  WriteRecords(dir_, records::HardwareLayout(), {{"AB/12-9", "SALES", "NORTH", "Widget box", "yes", "", ""}});
  ServeProcess server(dir_, "127.0.0.1");
  ASSERT_NE(server.Port(), 0) << server.FirstLine();

  const std::vector<std::string> expected = {"software AB/12 DEPT SER NUM", "software AB/12-2 DEPT SER NUM",
                                             "hardware AB/12-9 PLANT PROPERTY NUMBER"};
  auto page = server.Get("/search?q=AB%2F12");
  ASSERT_TRUE(page);
  EXPECT_EQ(PageHits(page->body), expected) << page->body;
  EXPECT_EQ(QelSearchHits(dir_, "AB/12"), expected);

  struct Case {
    const char* target;
    int status;
    const char* location;
  } cases[] = {
      {"/code/software/AB%2F12", 302, "/record/software/2"},
      {"/code/software/AB%2F12-2", 302, "/record/software/1"},
      {"/code/software/CD%2034%2F5", 302, "/record/software/3"},  // a blank and a slash in the code
      {"/code/hardware/AB%2F12-9", 302, "/record/hardware/1"},
      {"/code/hardware/AB%2F12", 404, ""},  // a software code, asked of the hardware records
      {"/code/software/ab%2F12", 404, ""},  // a code is exact: case counts
      {"/code/printers/AB", 404, ""},
  };
  for (const Case& c : cases) {
    auto reply = server.Get(c.target);
    ASSERT_TRUE(reply) << c.target;
    EXPECT_EQ(reply->status, c.status) << c.target;
    EXPECT_EQ(reply->get_header_value("Location"), c.location) << c.target;
  }
}

}  // namespace
}  // namespace servetest
