// Every label's symbols read back as a scanner and a phone read them: the
// PDF rendered at 300 dpi, its barcodes and QR codes decoded by zbarimg, on
// every stock, for both databases, with codes that hold blanks, slashes and
// signs and are as long as a code can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/labels/LabelsFixture.h"
#include "tests/support/TempDir.h"

namespace labels_test {
namespace {

constexpr const char* kBase = "https://assets.larkspur.example/inventory";

// Each code with its address's last path segment, percent-encoded by hand.
struct Code {
  std::string Text;
  std::string InUrl;
};

const std::vector<Code> kSoftwareCodes = {
    {"QWERTYUIOPASDFGHJKLZ", "QWERTYUIOPASDFGHJKLZ"},  // 20 letters: the widest barcode a code makes
    {"AB 12/34-XY 56789/AB", "AB%2012%2F34-XY%2056789%2FAB"},
    {"HQ/IT/0001", "HQ%2FIT%2F0001"},
    {"BLDG 7 RM 12", "BLDG%207%20RM%2012"},
    {"SW-1001", "SW-1001"},
    {"TRAIL 5 ", "TRAIL%205%20"},  // a blank at the end, which the barcode keeps
};

const std::vector<Code> kHardwareCodes = {
    {"ZXCVBNMLKJHGFDSAPOIU", "ZXCVBNMLKJHGFDSAPOIU"},
    {"RACK 4/SLOT 9/BAY 12", "RACK%204%2FSLOT%209%2FBAY%2012"},
    {"PP-77", "PP-77"},
    {"SIGN>^~\\#%&*+=?@!", "SIGN%3E%5E~%5C%23%25%26%2A%2B%3D%3F%40%21"},
    {"12345678901234567890", "12345678901234567890"},
};

std::vector<std::string> Texts(const std::vector<Code>& codes) {
  std::vector<std::string> texts;
  for (const Code& code : codes) texts.push_back(code.Text);
  return texts;
}

struct Stock {
  std::string Name;
  int PerPage;
  bool LongCodesFitBesideQr;  // a 20-letter barcode and a QR code side by side
};

const std::vector<Stock> kStocks = {
    {"letter-3x10", 30, false}, {"letter-2x7", 14, true}, {"a4-3x8", 24, false},
    {"a4-2x8", 16, true},       {"a4-2x4", 8, true},      {"roll-4x2", 1, true},
};

class ReadBack : public ::testing::TestWithParam<Stock> {
 protected:
  static void SetUpTestSuite() { dir_ = new std::string(MakeDataSet(Texts(kSoftwareCodes), Texts(kHardwareCodes))); }
  static void TearDownTestSuite() { delete dir_; }

  // Every symbol zbarimg reads in the PDF, with how many pages it has.
  std::vector<std::string> Run(std::vector<std::string> args, std::size_t& pages) {
    const std::string pdf = test_support::MakeTempDirectory("labels") + "/labels.pdf";
    args.insert(args.end(), {"--sheet", GetParam().Name, "-o", pdf});
    const e2e::RunResult run = Labels(*dir_, args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> all;
    const auto onPages = SymbolsOnPages(pdf);
    pages = onPages.size();
    for (const auto& page : onPages) all.insert(all.end(), page.begin(), page.end());
    std::sort(all.begin(), all.end());
    return all;
  }

  static std::string* dir_;
};
std::string* ReadBack::dir_ = nullptr;

std::vector<std::string> Expected(const std::vector<Code>& codes, const std::string& database, bool bars, bool qr) {
  std::vector<std::string> lines;
  for (const Code& code : codes) {
    if (bars) lines.push_back("CODE-128:" + code.Text);
    if (qr) lines.push_back("QR-Code:" + std::string(kBase) + "/code/" + database + "/" + code.InUrl);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::size_t Pages(std::size_t labels, int perPage) { return (labels + perPage - 1) / perPage; }

TEST_P(ReadBack, EveryBarcodeOfBothDatabasesReadsAsItsCode) {
  for (const auto& [database, codes] :
       std::vector<std::pair<std::string, std::vector<Code>>>{{"software", kSoftwareCodes}, {"hardware", kHardwareCodes}}) {
    SCOPED_TRACE(database);
    std::size_t pages = 0;
    EXPECT_EQ(Run({"--db", database, "--all"}, pages), Expected(codes, database, true, false));
    EXPECT_EQ(pages, Pages(codes.size(), GetParam().PerPage));
  }
}

TEST_P(ReadBack, QrCodesReadAsTheRecordsAddressesBesideTheirBarcodes) {
  // The longest codes where they fit beside a QR code, else the shorter ones.
  std::vector<Code> codes = kSoftwareCodes;
  if (!GetParam().LongCodesFitBesideQr) {
    std::erase_if(codes, [](const Code& code) { return code.Text.size() > 12; });
  }
  std::vector<std::string> args{"--db", "software", "--url", std::string(kBase) + "/"};
  for (const Code& code : codes) args.push_back(code.Text);
  std::size_t pages = 0;
  EXPECT_EQ(Run(args, pages), Expected(codes, "software", true, true));
}

TEST_P(ReadBack, QrCodesAloneHoldTheLongestCodes) {
  std::size_t pages = 0;
  EXPECT_EQ(Run({"--db", "hardware", "--all", "--barcode", "qr", "--url", kBase}, pages),
            Expected(kHardwareCodes, "hardware", false, true));
}

INSTANTIATE_TEST_SUITE_P(EveryStock, ReadBack, ::testing::ValuesIn(kStocks),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ReadBackOfCodes, AQrCodeWithoutAnAddressHoldsTheCodeAndBothDatabasesShareAFile) {
  const std::string dir = MakeDataSet({"HQ/IT/0001"}, {"PP-77"});
  const std::string pdf = test_support::MakeTempDirectory("labels") + "/labels.pdf";
  const e2e::RunResult run = Labels(dir, {"--all", "--barcode", "both", "-o", pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Wrote 2 labels on 1 sheet to " + pdf + "\n");
  const auto pages = SymbolsOnPages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"CODE-128:HQ/IT/0001", "CODE-128:PP-77", "QR-Code:HQ/IT/0001",
                                                "QR-Code:PP-77"}));
}

}  // namespace
}  // namespace labels_test
