// A writer's data file goes through a shared mapping of the real file
// service (reads, new records, deletions): a record stored survives the
// program's death at once, flush and close leave the same bytes as the file
// service's writes, a file cut short under the mapping is reported as a
// failed read or write, and a full disk while growing ahead loses nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "keyed/Keyed.h"
#include "keyed/NeverUsedSlots.h"
#include "keyed/Verify.h"
#include "platform/ForwardingFiles.h"
#include "platform/MappedCopy.h"
#include "tests/keyed/KeyedFixture.h"

namespace keyed_test {
namespace {

constexpr int kSize = 498;

std::string Numbered(int i) {
  std::string record = Record(static_cast<std::uint8_t>(i), kSize);
  Put32(record, 4, i);
  return record;
}

std::uintmax_t Length(const char* name) { return std::filesystem::file_size(name); }

// The real file service without the mapping (as every wrapper is).
class UnmappedFiles : public platform::ForwardingFileSystem {};

// The real file service with the mapping, whose disk holds `room` bytes
// per file: a write that would end beyond them fails as on a full disk.
class SmallDisk : public platform::ForwardingFileSystem {
 public:
  explicit SmallDisk(std::uint64_t room) : room_(room) {}

 protected:
  std::unique_ptr<platform::File> Wrap(const std::string&, platform::OpenMode,
                                       std::unique_ptr<platform::File> file) override {
    return std::make_unique<SmallFile>(room_, std::move(file));
  }

 private:
  class SmallFile : public platform::ForwardingFile {
   public:
    SmallFile(std::uint64_t room, std::unique_ptr<platform::File> real)
        : ForwardingFile(std::move(real)), room_(room) {}
    int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n, std::size_t* transferred) override {
      if (offset + n <= room_) return Inner().WriteAt(offset, buffer, n, transferred);
      *transferred = 0;
      return platform::dos::kDiskWrite;
    }
    unsigned char* MapShared(std::uint64_t bound) override { return Inner().MapShared(bound); }
    int Truncate(std::uint64_t size) override { return Inner().Truncate(size); }

   private:
    std::uint64_t room_;
  };
  std::uint64_t room_;
};

class MappedDataFileTest : public KitTest {
 protected:
  static void Add(keyed::DataFile& data, int from, int to) {
    for (int i = from; i <= to; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data, n, Numbered(i).data());
      ASSERT_EQ(n, i);
    }
  }
  // Adds `count` records numbered from `from`, wherever the kit puts them.
  static void AddMore(keyed::DataFile& data, int from, int count) {
    for (int i = from; i < from + count; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data, n, Numbered(i).data());
    }
  }
  // Adds 1..count, rewrites a few, deletes a few.
  static void Work(keyed::DataFile& data, int count) {
    Add(data, 1, count);
    keyed::PutRec(data, 3, Numbered(300).data());
    keyed::DeleteRec(data, 5);
    keyed::DeleteRec(data, count);
    std::int32_t n = 0;
    keyed::AddRec(data, n, Numbered(400).data());  // takes `count` again
  }
};

TEST_F(MappedDataFileTest, StoredRecordsSurviveADeathRightAfterTheCall) {
  {
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", kSize);
    keyed::CloseFile(data);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    keyed::DataFile data;
    keyed::OpenFile(data, "d.dat", kSize);
    for (int i = 1; i <= 30; ++i) {
      std::int32_t n = 0;
      keyed::AddRec(data, n, Numbered(i).data());
    }
    keyed::PutRec(data, 7, Numbered(700).data());
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The file holds the 30 records, then the never-used slots it had grown by.
  const std::string bytes = ReadFileIfAny("d.dat");
  ASSERT_GT(bytes.size(), 31u * kSize) << "grown ahead";
  for (int i = 1; i <= 30; ++i) {
    EXPECT_EQ(bytes.substr(std::size_t(i) * kSize, kSize), Numbered(i == 7 ? 700 : i)) << "record " << i;
  }
  for (std::size_t slot = 31; slot < bytes.size() / kSize; ++slot) {
    EXPECT_TRUE(keyed::IsNeverUsedSlot(reinterpret_cast<const unsigned char*>(bytes.data()) + slot * kSize, kSize));
  }
  // qelcheck's view: neither records nor problems.
  const keyed::DataFileCheck check =
      keyed::CheckDataFile("d.dat", keyed::FileBytes(bytes.begin(), bytes.end()), kSize);
  EXPECT_EQ(check.Problems, std::vector<std::string>{});
  EXPECT_EQ(check.RecordCount, 31);
  EXPECT_EQ(check.InUse.size(), 30u);
  // A reader's view (a report beside a running writer): the records only,
  // every slot of its pass one of them, and the file left as it is.
  {
    keyed::SetReadOnly(true);
    keyed::DataFile reader;
    keyed::OpenFile(reader, "d.dat", kSize);
    EXPECT_EQ(keyed::FileRecordCount(reader), 31);
    EXPECT_EQ(keyed::UsedRecordCount(reader), 30);
    keyed::CloseFile(reader);
    keyed::SetReadOnly(false);
    EXPECT_EQ(ReadFileIfAny("d.dat"), bytes);
  }
  // The next writer's open cuts them: the file is its records again.
  keyed::DataFile data;
  keyed::OpenFile(data, "d.dat", kSize);
  EXPECT_EQ(keyed::FileRecordCount(data), 31);
  EXPECT_EQ(Length("d.dat"), 31u * kSize);
  keyed::CloseFile(data);
  EXPECT_EQ(ReadFileIfAny("d.dat"), bytes.substr(0, 31u * kSize));
}

TEST_F(MappedDataFileTest, FlushAndCloseLeaveTheBytesOfTheFileServicesWrites) {
  for (int count : {10, 200, 3000}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    std::string unmapped;
    {
      UnmappedFiles plain;
      platform::ScopedFileSystem use(plain);
      keyed::DataFile data;
      keyed::MakeFile(data, "d.dat", kSize);
      Work(data, count);
      keyed::FlushFile(data);
      AddMore(data, 500, 2);  // one reuses record 5, one appends
      keyed::CloseFile(data);
      unmapped = ReadFileIfAny("d.dat");
    }
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", kSize);
    Work(data, count);
    keyed::FlushFile(data);
    EXPECT_EQ(Length("d.dat"), std::uintmax_t(count + 1) * kSize) << "after the flush";
    AddMore(data, 500, 2);
    keyed::CloseFile(data);
    EXPECT_EQ(ReadFileIfAny("d.dat"), unmapped);
  }
}

TEST_F(MappedDataFileTest, FileCutShortByAnotherProgramIsAFailedReadOrWrite) {
  struct Case {
    const char* name;
    std::function<void(keyed::DataFile&)> action;
    const char* line;
    std::int32_t record;
  };
  std::string buffer(kSize, '\0');
  const Case cases[] = {
      {"GetRec", [&](keyed::DataFile& d) { keyed::GetRec(d, 20, buffer.data()); }, "Error 100: Disk read error", 20},
      {"AddRec",
       [&](keyed::DataFile& d) {
         std::int32_t n = 0;
         keyed::AddRec(d, n, Numbered(41).data());
       },
       "Error 101: Disk write error", 41},
      {"DeleteRec", [&](keyed::DataFile& d) { keyed::DeleteRec(d, 20); }, "Error 101: Disk write error", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshKit();
    keyed::DataFile data;
    keyed::MakeFile(data, "d.dat", kSize);
    Add(data, 1, 40);
    // Another program leaves only the header: records 20 and 41 lie pages
    // beyond the end now.
    std::filesystem::resize_file("d.dat", kSize);
    ASSERT_TRUE(EndsInReport([&] { c.action(data); }));
    const std::vector<std::string> lines = ErrorFileLines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[2], c.line);
    EXPECT_EQ(lines[5], "Record: " + std::to_string(c.record));
    EXPECT_EQ(lines[7], std::string("Error occured in procedure/function ") +
                            (c.name == std::string("GetRec") ? "GetRec" : "PutRec"));
  }
}

TEST_F(MappedDataFileTest, FullDiskWhileGrowingAheadStoresWhatFitsThenReports101) {
  // Room for the header and 10 records: no grow fits, each record does.
  SmallDisk disk(11 * kSize);
  platform::ScopedFileSystem use(disk);
  keyed::DataFile data;
  keyed::MakeFile(data, "d.dat", kSize);
  Add(data, 1, 10);
  EXPECT_EQ(Length("d.dat"), 11u * kSize) << "every failed grow undone";
  std::int32_t n = 0;
  ASSERT_TRUE(EndsInReport([&] { keyed::AddRec(data, n, Numbered(11).data()); }));
  const std::vector<std::string> lines = ErrorFileLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "Error 101: Disk write error");
  EXPECT_EQ(lines[5], "Record: 11");
  const std::string bytes = ReadFileIfAny("d.dat");
  ASSERT_EQ(bytes.size(), 11u * kSize);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(bytes.substr(std::size_t(i) * kSize, kSize), Numbered(i));
}

// A record's body and then its marker under one guard: both made when both
// lie within the file; a marker beyond a file cut short ends the copy with
// the body already made; a body beyond it leaves the marker unmade.
TEST(MappedCopyTest, CopiesInOrderUnderOneGuard) {
  test_support::CurrentTempDir dir("mapped");
  WriteFile("two.dat", std::string(4096 + 8, '.'));
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(platform::Files().Open("two.dat", platform::OpenMode::kReadWrite, &file), 0);
  unsigned char* mapped = file->MapShared(3 * 4096);
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(platform::GuardedCopyInOrder(mapped + 4, "body", 4, mapped, "mark", 4));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped), 8), "markbody");
  EXPECT_FALSE(platform::GuardedCopyInOrder(mapped + 4096, "BODY", 4, mapped + 2 * 4096, "MARK", 4))
      << "marker beyond the end";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped + 4096), 4), "BODY");
  EXPECT_FALSE(platform::GuardedCopyInOrder(mapped + 2 * 4096, "BODY", 4, mapped, "MARK", 4))
      << "body beyond the end";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped), 4), "mark") << "marker not made";
  // The hint changes no byte, also for a range running past the file.
  file->PrepareMappedStores(0, 3 * 4096);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped), 8), "markbody");
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(ReadFileIfAny("two.dat"), "markbody" + std::string(4096 - 8, '.') + "BODY....");
}

TEST(MappedCopyDeathTest, SigbusOutsideAGuardedCopyStillEndsTheProgram) {
  test_support::CurrentTempDir dir("mapped");
  WriteFile("one.dat", std::string(1, 'x'));
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(platform::Files().Open("one.dat", platform::OpenMode::kReadWrite, &file), 0);
  unsigned char* mapped = file->MapShared(2 * 4096);
  ASSERT_NE(mapped, nullptr);
  unsigned char byte = 0;
  EXPECT_FALSE(platform::GuardedCopy(&byte, mapped + 4096, 1)) << "beyond the end, guarded";
  EXPECT_TRUE(platform::GuardedCopy(&byte, mapped, 1));
  EXPECT_EQ(byte, 'x');
  // AddressSanitizer takes the signal itself: it reports the fault and ends
  // the program with its exit code.
#if defined(__SANITIZE_ADDRESS__)
  const auto ended = ::testing::ExitedWithCode(1);
  const char* said = "AddressSanitizer: BUS";
#else
  const auto ended = ::testing::KilledBySignal(SIGBUS);
  const char* said = "";
#endif
  EXPECT_EXIT(
      {
        volatile unsigned char* beyond = mapped + 4096;
        byte = *beyond;
      },
      ended, said);
}

}  // namespace
}  // namespace keyed_test
