// The ZPL for a thermal printer, checked by its structure (one ^XA .. ^XZ
// format per label, the roll's width and length in dots, a field origin
// for every field) and by the data its Code 128 and QR fields name, read
// back through ZPL's own escapes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/labels/LabelsFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"

namespace labels_test {
namespace {

// A field's data as the printer takes it after ^FH\: \hh is the byte hh.
std::string Unhexed(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\\' && i + 2 < data.size()) {
      out += static_cast<char>(std::stoi(data.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += data[i];
    }
  }
  return out;
}

// A ^BC field's data after ^FH: "><" stands for ">", and no other ">"
// invocation may appear (it would switch code sets or add an FNC).
std::string Code128Data(const std::string& data, bool& strayInvocation) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    out += data[i];
    if (data[i] != '>') continue;
    if (i + 1 < data.size() && data[i + 1] == '<') {
      ++i;
    } else {
      strayInvocation = true;
    }
  }
  return Unhexed(out);
}

std::vector<std::string> Formats(const std::string& zpl) {
  std::vector<std::string> formats;
  std::size_t at = 0;
  for (std::size_t start; (start = zpl.find("^XA", at)) != std::string::npos;) {
    const std::size_t end = zpl.find("^XZ", start);
    if (end == std::string::npos) break;
    formats.push_back(zpl.substr(start + 3, end - start - 3));
    at = end + 3;
  }
  return formats;
}

TEST(Zpl, OneFormatPerLabelNamingItsCodeAndAddress) {
  const std::vector<std::string> codes = {"ZXCVBNMLKJHGFDSAPOIU", "RACK 4/SLOT 9/BAY 12", "SIGN>^~\\#%&*+=?@!"};
  const std::vector<std::string> inUrl = {"ZXCVBNMLKJHGFDSAPOIU", "RACK%204%2FSLOT%209%2FBAY%2012",
                                          "SIGN%3E%5E~%5C%23%25%26%2A%2B%3D%3F%40%21"};
  const std::string dir = MakeDataSet({}, codes);
  const std::string out = test_support::MakeTempDirectory("labels") + "/labels.zpl";
  const e2e::RunResult run = Labels(
      dir, {"--db", "hardware", "--all", "--format", "zpl", "--url", "http://inv.example", "--offset", "1,0.5", "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Wrote 3 labels on 3 roll labels to " + out + "\n");
  const std::string zpl = test_support::ReadFileIfAny(out);
  const std::vector<std::string> formats = Formats(zpl);
  ASSERT_EQ(formats.size(), codes.size()) << zpl;
  EXPECT_EQ(zpl.find("^XA"), 0u) << "nothing before the first format";
  EXPECT_EQ(zpl.rfind("^XZ"), zpl.size() - 4) << "nothing after the last";

  // In code order (the code index's), which sorts "R" < "S" < "Z".
  const std::vector<std::size_t> order = {1, 2, 0};
  static const std::regex bc(R"(\^FO(\d+),(\d+)\^BY(\d+)\^BCN,(\d+),N,N,N\^FH\\\^FD([^^]*)\^FS)");
  static const std::regex bq(R"(\^FO(\d+),(\d+)\^BQN,2,(\d+)\^FH\\\^FDMA,([^^]*)\^FS)");
  static const std::regex text(R"(\^FO\d+,\d+\^A0N,\d+,\d+\^FB\d+,1,0,L,0\^FH\\\^FD([^^]*)\^FS)");
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const std::string& format = formats[i];
    const std::string& code = codes[order[i]];
    SCOPED_TRACE(code);
    EXPECT_NE(format.find("^CI28"), std::string::npos) << "text fields are UTF-8";
    EXPECT_NE(format.find("^PW813"), std::string::npos) << "4 inches at 8 dots a millimetre";
    EXPECT_NE(format.find("^LL406"), std::string::npos) << "2 inches";
    std::smatch match;
    ASSERT_TRUE(std::regex_search(format, match, bc)) << format;
    bool stray = false;
    EXPECT_EQ(Code128Data(match[5], stray), code);
    EXPECT_FALSE(stray) << match[5];
    EXPECT_GE(std::stoi(match[3]), 2) << "bars of two dots at least";
    EXPECT_EQ(std::stoi(match[2]), 16) << "the 1.5 mm margin and the 0.5 mm offset, at 8 dots a millimetre";
    ASSERT_TRUE(std::regex_search(format, match, bq)) << format;
    EXPECT_EQ(Unhexed(match[4]), "http://inv.example/code/hardware/" + inUrl[order[i]]);
    std::vector<std::string> texts;
    for (auto it = std::sregex_iterator(format.begin(), format.end(), text); it != std::sregex_iterator(); ++it) {
      texts.push_back(Unhexed((*it)[1]));
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), code) << "the code in plain text first";
    EXPECT_EQ(texts.back(), "DEPT-" + std::string(order[i] % 2 == 0 ? "A" : "B") + " \u00b7 " + kSite);
    // Nothing but fields, each with its origin, and the format's settings.
    std::string rest = std::regex_replace(format, bc, "");
    rest = std::regex_replace(rest, bq, "");
    rest = std::regex_replace(rest, text, "");
    EXPECT_EQ(rest, "\n^CI28\n^PW813\n^LL406\n\n\n" + std::string(texts.size(), '\n'));
  }
}

}  // namespace
}  // namespace labels_test
