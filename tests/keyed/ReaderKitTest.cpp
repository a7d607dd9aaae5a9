// A reader's own kit state: its StatusOk, handles, read-only mode and page
// stack are its own, the thread's earlier state comes back when the use
// ends (nested uses too), and the state closes what it still holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "keyed/Keyed.h"
#include "keyed/KitState.h"
#include "keyed/ReaderKit.h"
#include "tests/keyed/KeyedFixture.h"
#include "toolkit/KeyedErrorWindow.h"

namespace keyed_test {
namespace {

constexpr int kSize = 16;

class ReaderKitTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", kSize);
    for (int i = 1; i <= 3; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data, n, Record(static_cast<std::uint8_t>(i), kSize).data());
    }
    keyed::CloseFile(data);
  }
};

TEST_F(ReaderKitTest, StatusOkIsTheReadersOwnAndComesBackAfterTheUse) {
  keyed::ReaderKit reader;
  keyed::DataFile missing;
  {
    keyed::UseReaderKit use(reader);
    EXPECT_TRUE(keyed::StatusOk);
    keyed::OpenFile(missing, "none.dat", kSize);
    EXPECT_FALSE(keyed::StatusOk);
  }
  EXPECT_TRUE(keyed::StatusOk) << "the default state's StatusOk is untouched";
  keyed::OpenFile(missing, "none.dat", kSize);
  EXPECT_FALSE(keyed::StatusOk);
  {
    keyed::UseReaderKit use(reader);
    EXPECT_FALSE(keyed::StatusOk) << "the reader's outcome is kept between uses";
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", kSize);
    EXPECT_TRUE(keyed::StatusOk);
    keyed::CloseFile(data);
  }
  EXPECT_FALSE(keyed::StatusOk);
}

TEST_F(ReaderKitTest, NestedUsesEachGiveBackTheStateBeforeThem) {
  keyed::ReaderKit first, second;
  keyed::DataFile missing;
  keyed::UseReaderKit useFirst(first);
  keyed::OpenFile(missing, "none.dat", kSize);  // first: false
  {
    keyed::UseReaderKit useSecond(second);
    EXPECT_TRUE(keyed::StatusOk);
    {
      keyed::UseReaderKit again(first);
      EXPECT_FALSE(keyed::StatusOk);
      keyed::DataFile data;
      keyed::OpenFile(data, "d.dat", kSize);  // first: true
      keyed::CloseFile(data);
    }
    EXPECT_TRUE(keyed::StatusOk);
    keyed::OpenFile(missing, "none.dat", kSize);  // second: false
  }
  EXPECT_TRUE(keyed::StatusOk) << "the nested use's outcome is the first reader's";
}

TEST_F(ReaderKitTest, ReaderIsReadOnlyBesideAWriterAndItsReportEndsTheProgram) {
  keyed::DataFile writer;
  keyed::OpenFile(writer, "d.dat", kSize);
  ASSERT_FALSE(keyed::ReadOnly());
  keyed::ReaderKit reader({toolkit::ShowKeyedFileError, keyed::ReportVariant::kFull});
  {
    keyed::UseReaderKit use(reader);
    EXPECT_TRUE(keyed::ReadOnly());
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", kSize);
    ASSERT_TRUE(keyed::StatusOk);
    EXPECT_EQ(keyed::UsedRecordCount(data), 3);
    std::string bytes(kSize, '\0');
    keyed::GetRec(data, 2, bytes.data());
    EXPECT_EQ(bytes, Record(2, kSize));
    EXPECT_TRUE(EndsInReport([&] { keyed::PutRec(data, 2, bytes.data()); }));
    const std::vector<std::string> lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], "Error 5: File access denied");
    EXPECT_EQ(lines[7], "Error occured in procedure/function PutRec");
  }
  EXPECT_FALSE(keyed::ReadOnly()) << "the default state keeps its mode";
  // The report ended the program, which wrote back and closed the default
  // state's files although the reader's state was the thread's.
  EXPECT_EQ(writer.Os, nullptr);
  EXPECT_EQ(writer.Id, 0u);
}

TEST_F(ReaderKitTest, PageStackIsSmallAndFixed) {
  keyed::ReaderKit reader;
  keyed::UseReaderKit use(reader);
  EXPECT_TRUE(keyed::detail::K().Pages.IsFixed());
  EXPECT_EQ(keyed::detail::K().Pages.SlotCount(), static_cast<std::size_t>(keyed::kReaderPageSlots));
  EXPECT_NE(&keyed::detail::K(), &keyed::detail::DefaultKit());
}

TEST_F(ReaderKitTest, EndOfTheStateClosesWhatItHolds) {
  keyed::DataFile data;
  keyed::IndexFile index;
  {
    keyed::ReaderKit reader;
    keyed::UseReaderKit use(reader);
    keyed::OpenFile(data, "d.dat", kSize);
    ASSERT_TRUE(keyed::StatusOk);
    keyed::OpenIndex(index, "none.idx", 10, 0);
    EXPECT_FALSE(keyed::StatusOk);
    // The state ends here while both handles live on.
  }
  EXPECT_EQ(data.Os, nullptr);
  EXPECT_EQ(data.Id, 0u);
  // The default state can open the handle afresh.
  keyed::OpenFile(data, "d.dat", kSize);
  EXPECT_TRUE(keyed::StatusOk);
  keyed::CloseFile(data);
}

}  // namespace
}  // namespace keyed_test
