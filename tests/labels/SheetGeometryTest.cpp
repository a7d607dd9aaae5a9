// The PDF's pages against the stock as it is sold: the paper size, and each
// label's text inside the label it belongs on (pdftotext -bbox), with
// --skip starting on a used sheet and --offset moving everything by the
// calibration asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/labels/LabelsFixture.h"
#include "tests/support/TempDir.h"

namespace labels_test {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kInch = 25.4;
constexpr double kTolerance = 0.05;  // points: rounding in the PDF's numbers
// Nothing is printed closer to a label's edge: a sheet slips by about a
// millimetre in a printer.
constexpr double kMarginMm = 1.5;

// The stock's geometry from its makers' sheets, in millimetres.
struct Geometry {
  std::string Name;
  double PageWidth, PageHeight;
  int Columns, Rows;
  double LabelWidth, LabelHeight, Left, Top, PitchX, PitchY;
};

const std::vector<Geometry> kGeometries = {
    {"letter-3x10", 8.5 * kInch, 11 * kInch, 3, 10, 2.625 * kInch, 1 * kInch, 0.1875 * kInch, 0.5 * kInch,
     2.75 * kInch, 1 * kInch},
    {"letter-2x7", 8.5 * kInch, 11 * kInch, 2, 7, 4 * kInch, 4.0 / 3 * kInch, 0.15625 * kInch, 5.0 / 6 * kInch,
     4.1875 * kInch, 4.0 / 3 * kInch},
    {"a4-3x8", 210, 297, 3, 8, 70, 36, 0, 4.5, 70, 36},
    {"a4-2x8", 210, 297, 2, 8, 99.1, 33.9, 4.65, 12.9, 101.6, 33.9},
    {"a4-2x4", 210, 297, 2, 4, 99.1, 67.7, 4.65, 13.1, 101.6, 67.7},
    {"roll-4x2", 4 * kInch, 2 * kInch, 1, 1, 4 * kInch, 2 * kInch, 0, 0, 4 * kInch, 2 * kInch},
};

struct Rect {
  double X0, Y0, X1, Y1;  // points
};

Rect Cell(const Geometry& g, int place, double dx = 0, double dy = 0) {
  const double x = g.Left + (place % g.Columns) * g.PitchX + dx;
  const double y = g.Top + (place / g.Columns) * g.PitchY + dy;
  return {x * kPointsPerMm, y * kPointsPerMm, (x + g.LabelWidth) * kPointsPerMm, (y + g.LabelHeight) * kPointsPerMm};
}

Rect Inset(const Rect& cell, double mm) {
  const double d = mm * kPointsPerMm;
  return {cell.X0 + d, cell.Y0 + d, cell.X1 - d, cell.Y1 - d};
}

bool Inside(const Word& word, const Rect& cell) {
  return word.XMin >= cell.X0 - kTolerance && word.XMax <= cell.X1 + kTolerance && word.YMin >= cell.Y0 - kTolerance &&
         word.YMax <= cell.Y1 + kTolerance;
}

std::string CodeOf(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "G%02d", i);
  return code;
}

class SheetGeometry : public ::testing::TestWithParam<Geometry> {
 protected:
  // A sheet's worth of labels (G01, G02, ...) after `skip` used ones.
  PdfText Print(int skip, const std::string& offset) {
    const Geometry& g = GetParam();
    std::vector<std::string> codes;
    for (int i = 1; i <= g.Columns * g.Rows; ++i) codes.push_back(CodeOf(i));
    const std::string dir = MakeDataSet(codes, {});
    const std::string pdf = test_support::MakeTempDirectory("labels") + "/labels.pdf";
    std::vector<std::string> args{"--db", "software", "--all", "--sheet", g.Name, "--skip", std::to_string(skip), "-o",
                                  pdf};
    if (!offset.empty()) args.insert(args.end(), {"--offset", offset});
    const e2e::RunResult run = Labels(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadPdfText(pdf);
  }
};

TEST_P(SheetGeometry, PagesAreTheStocksSizeAndEachLabelsTextLiesOnItsLabel) {
  const Geometry& g = GetParam();
  const int perPage = g.Columns * g.Rows;
  const int skip = perPage > 1 ? 2 : 0;
  const PdfText text = Print(skip, "");
  const std::size_t pages = perPage > 1 ? 2 : 1;
  ASSERT_EQ(text.Pages.size(), pages);
  for (const PageSize& page : text.Pages) {
    EXPECT_NEAR(page.Width, g.PageWidth * kPointsPerMm, kTolerance);
    EXPECT_NEAR(page.Height, g.PageHeight * kPointsPerMm, kTolerance);
  }
  for (int i = 1; i <= perPage; ++i) {
    SCOPED_TRACE(CodeOf(i));
    const int place = skip + i - 1;
    const auto code = std::find_if(text.Words.begin(), text.Words.end(),
                                   [&](const Word& word) { return word.Text == CodeOf(i); });
    ASSERT_NE(code, text.Words.end());
    EXPECT_EQ(code->Page, place / perPage);
    const Rect cell = Cell(g, place % perPage);
    EXPECT_TRUE(Inside(*code, Inset(cell, kMarginMm)))
        << code->XMin << "," << code->YMin << " " << code->XMax << "," << code->YMax;
    // The text starts at the margin: the label is where the sheet has it.
    EXPECT_NEAR(code->XMin, cell.X0 + kMarginMm * kPointsPerMm, 0.1);
  }
  // No word of any label comes into its margin, and every label's words lie
  // on it as the first label's lie on the first: the same label moved by
  // the sheet's pitch.
  for (const Word& word : text.Words) {
    int at = -1;
    for (int place = 0; place < perPage; ++place) {
      if (Inside(word, Inset(Cell(g, place), kMarginMm))) at = place;
    }
    EXPECT_NE(at, -1) << word.Text << " at " << word.XMin << "," << word.YMin;
  }
  auto relative = [&](int place) {
    std::vector<std::pair<double, double>> offsets;
    const Rect cell = Cell(g, place % perPage);
    for (const Word& word : text.Words) {
      if (word.Page == place / perPage && Inside(word, cell)) offsets.emplace_back(word.XMin - cell.X0, word.YMin - cell.Y0);
    }
    return offsets;
  };
  const auto first = relative(skip);
  for (int place = skip + 1; place < skip + perPage; ++place) {
    const auto offsets = relative(place);
    ASSERT_EQ(offsets.size(), first.size()) << "label " << place;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      // The code's own words differ in width, not in where they start.
      EXPECT_NEAR(offsets[i].first, first[i].first, kTolerance) << "label " << place;
      EXPECT_NEAR(offsets[i].second, first[i].second, kTolerance) << "label " << place;
    }
  }
  const std::string siteWord = std::string(kSite).substr(0, std::string(kSite).find(' '));
  EXPECT_EQ(std::count_if(text.Words.begin(), text.Words.end(), [&](const Word& word) { return word.Text == siteWord; }),
            perPage)
      << "every label names the site";
}

TEST_P(SheetGeometry, OffsetMovesEveryWordByTheCalibration) {
  const PdfText plain = Print(0, "");
  const PdfText moved = Print(0, "2,-1.5");
  ASSERT_EQ(plain.Words.size(), moved.Words.size());
  ASSERT_FALSE(plain.Words.empty());
  for (std::size_t i = 0; i < plain.Words.size(); ++i) {
    SCOPED_TRACE(plain.Words[i].Text);
    EXPECT_EQ(moved.Words[i].Text, plain.Words[i].Text);
    EXPECT_NEAR(moved.Words[i].XMin - plain.Words[i].XMin, 2 * kPointsPerMm, kTolerance);
    EXPECT_NEAR(moved.Words[i].YMin - plain.Words[i].YMin, -1.5 * kPointsPerMm, kTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStock, SheetGeometry, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace labels_test
