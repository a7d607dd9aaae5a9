// An allocation that fails in a program that ends on memory shortage: the
// fatal error report with code 8, raised as every other (the files not
// concerned written back, the one a key change was changing left as last
// written); code that answers a shortage itself still gets std::bad_alloc;
// a shortage inside the report ends the program without a second report.
// This executable replaces operator new to refuse allocations on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "keyed/FatalReport.h"
#include "keyed/Keyed.h"
#include "platform/ForwardingFiles.h"
#include "platform/MemoryShortage.h"
#include "tests/keyed/KeyedFixture.h"

namespace {
int refusals = 0;  // allocations still to refuse
}  // namespace

void* operator new(std::size_t size) {
  for (;;) {
    if (refusals > 0) {
      --refusals;
    } else if (void* block = std::malloc(size != 0 ? size : 1)) {
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

namespace keyed_test {
namespace {

using Lines = std::vector<std::string>;

const std::string kStamp = "Keyed File Fatal Error generated at  9:5:7 12/22/2026";
const std::string kFailing = "Error occured in procedure/function ";

class MemoryShortageTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    keyed::EndOnMemoryShortage();
  }
  static std::string Key(int n) { return "KEY" + std::to_string(100000 + n); }
  static bool Has(keyed::IndexFile& index, std::string key) {
    std::int32_t record = 0;
    keyed::FindKey(index, record, key);
    return keyed::StatusOk;
  }
};

// A file service that takes a buffer of memory for every read, as one that
// reaches its files over a network does: the page a key change must read
// meets the shortage in the middle of the change.
class BufferingFiles : public platform::ForwardingFileSystem {
 protected:
  std::unique_ptr<platform::File> Wrap(const std::string&, platform::OpenMode,
                                       std::unique_ptr<platform::File> file) override {
    return std::make_unique<BufferingFile>(std::move(file));
  }

 private:
  class BufferingFile : public platform::ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    int ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* transferred) override {
      std::vector<unsigned char> taken(n);
      const int code = Inner().ReadAt(offset, taken.data(), n, transferred);
      std::memcpy(buffer, taken.data(), *transferred);
      return code;
    }
  };
};

TEST_F(MemoryShortageTest, InAKeyChangeLeavesThatIndexAsLastWrittenAndWritesBackTheOthers) {
  BufferingFiles files;
  platform::ScopedFileSystem use(files);
  keyed::IndexFile changed, other;
  keyed::MakeIndex(changed, "changed.ix", 20, 0);
  keyed::MakeIndex(other, "other.ix", 20, 0);
  std::int32_t record = 1;
  // Two levels, written and let go: the key change below must read a leaf
  // in the middle (neither the last one, nor the first, which learning the
  // tree's height reads), and the read takes memory.
  for (int i = 0; i < 300; ++i) {
    std::string key = Key(i);
    keyed::AddKey(changed, record, key);
  }
  keyed::CloseIndex(changed);
  keyed::OpenIndex(changed, "changed.ix", 20, 0);
  std::string late = "LATE", kept = "KEPT", middle = Key(150) + "A";
  keyed::AddKey(changed, record, late);  // in the page stack only
  keyed::AddKey(other, record, kept);    // likewise

  ASSERT_TRUE(EndsInReport([&] {
    refusals = 1;
    keyed::AddKey(changed, record, middle);
  }));
  EXPECT_EQ(ErrorFileLines(), (Lines{kStamp, "", "Error 8: Not enough memory", "", "", kFailing + "GetRec"}));

  FreshKit();
  keyed::OpenIndex(other, "other.ix", 20, 0);
  EXPECT_TRUE(Has(other, "KEPT")) << "written back";
  keyed::OpenIndex(changed, "changed.ix", 20, 0);
  EXPECT_TRUE(Has(changed, Key(0)));
  EXPECT_TRUE(Has(changed, Key(299)));
  EXPECT_FALSE(Has(changed, "LATE")) << "as last written";
  EXPECT_FALSE(Has(changed, Key(150) + "A"));
}

TEST_F(MemoryShortageTest, OutsideTheKitTheReportNamesNoOperation) {
  refusals = 1;
  ASSERT_TRUE(EndsInReport([] { std::vector<char> block(64); }));
  EXPECT_EQ(ErrorFileLines(), (Lines{kStamp, "", "Error 8: Not enough memory", "", "", kFailing}));
}

TEST_F(MemoryShortageTest, CodeThatAnswersItItselfGetsBadAlloc) {
  {
    platform::ShortageAnsweredHere answered;
    refusals = 1;
    EXPECT_THROW(std::vector<char>(64), std::bad_alloc);
  }
  EXPECT_FALSE(FileExists("KEYFILE.ERR"));
  // The block held back is still there for a shortage afterwards.
  refusals = 1;
  ASSERT_TRUE(EndsInReport([] { std::vector<char> block(64); }));
  EXPECT_EQ(ErrorFileLines().at(2), "Error 8: Not enough memory");
}

TEST_F(MemoryShortageTest, OneInsideTheReportEndsTheProgramWithoutASecondReport) {
  refusals = 2;  // the first shortage, then the report's first allocation
  ASSERT_TRUE(EndsInReport([] { std::vector<char> block(64); }));
  EXPECT_EQ(refusals, 0);
  EXPECT_EQ(backend_.Row(18).find(" Keyed File Error "), std::string::npos) << "no window";
}

}  // namespace
}  // namespace keyed_test
