// Archives that unpack to far more than they are, restored under an
// address-space limit: a 3 GiB manifest of zeros in a 3 MB archive is
// refused before a byte of it is kept, and a data file a thousand times
// its compressed size is unpacked to disk in pieces and refused by its
// checks. Either way with one line, and nothing changed. Built in the plain
// build only (see CMakeLists.txt).
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/entry/E2eSupport.h"
#include "tests/qel/QelRun.h"
#include "tests/qel/SampleSets.h"
#include "tests/support/TempDir.h"
#include "tests/support/WholeFiles.h"
#include "journal/Sha256.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLimit = "--as=268435456";  // 256 MiB
constexpr std::size_t kPiece = std::size_t(1) << 20;

// `bytes` as one gzip member. Members laid one after the other are one
// gzip stream to a reader, so a few small members repeated make a stream
// of any length.
std::string Gzip(std::string_view bytes) {
  std::string out(bytes.size() + 4096, '\0');
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_raw(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  EXPECT_EQ(archive_write_open_memory(writer, out.data(), out.size(), &used), ARCHIVE_OK);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK);
  archive_entry_free(entry);
  EXPECT_EQ(archive_write_data(writer, bytes.data(), bytes.size()), static_cast<la_ssize_t>(bytes.size()));
  EXPECT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

// A tar header (ustar) of a file of `size` bytes.
std::string TarHeader(const std::string& name, std::uint64_t size) {
  std::string header(512, '\0');
  auto put = [&](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  char field[16];
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  std::snprintf(field, sizeof field, "%011llo", static_cast<unsigned long long>(size));
  put(124, field);
  put(136, "00000000000");
  put(148, "        ");
  header[156] = '0';
  put(257, "ustar");
  put(263, "00");
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  std::snprintf(field, sizeof field, "%06o", sum);
  put(148, std::string(field, 7));
  return header;
}

// A file's entry whose bytes are all zero, `pieces` MiB of them.
std::string ZerosEntry(const std::string& name, std::size_t pieces) {
  std::string gz = Gzip(TarHeader(name, pieces * kPiece));
  const std::string piece = Gzip(std::string(kPiece, '\0'));
  for (std::size_t i = 0; i < pieces; ++i) gz += piece;
  return gz;
}

// A file's entry with `content`, padded to whole blocks.
std::string Entry(const std::string& name, const std::string& content) {
  std::string tar = TarHeader(name, content.size()) + content;
  tar.resize((tar.size() + 511) / 512 * 512, '\0');
  return Gzip(tar);
}

std::string End() { return Gzip(std::string(1024, '\0')); }

struct Target {
  std::string name;
  std::vector<std::string> args;  // after the archive's path is added
  std::string dir;
};

// Restores `archive` into an empty directory and over a data set, under
// the limit: refused with `reason`, and nothing changed in either.
void ExpectRefused(const std::string& archive, const std::string& reason) {
  const std::vector<Target> targets = {
      {"into an empty directory", {"restore"}, test_support::MakeTempDirectory("e2e")},
      {"over a data set", {"restore", "--force"}, qeltest::MakeSampleSet("FERNGROVE DEPOT", 20, 10)},
  };
  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    const auto before = entry_test::DirectoryContents(target.dir);
    std::vector<std::string> argv = {"prlimit", kLimit, QEL_PATH};
    argv.insert(argv.end(), target.args.begin(), target.args.end());
    argv.push_back(archive);
    const e2e::RunResult run = e2e::RunWithoutTerminal(argv, target.dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qel restore: refused: " + reason + "; nothing was changed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(entry_test::DirectoryContents(target.dir), before);
    fs::remove_all(target.dir);
  }
}

TEST(ArchiveBomb, AManifestOfGigabytesIsRefusedUnread) {
  const test_support::TempDir store("bomb");
  const std::string archive = store.Path("bomb.tar.gz");
  test_support::WriteFile(archive, ZerosEntry("MANIFEST", 3072) + End());
  ASSERT_LT(fs::file_size(archive), std::uintmax_t(4) << 20);
  ExpectRefused(archive, "the archive's MANIFEST is larger than 65536 bytes, which no backup's manifest is");
}

TEST(ArchiveBomb, ADataFileAThousandTimesItsSizeIsCheckedInPieces) {
  constexpr std::size_t kPieces = 384;  // 384 MiB unpacked, more than the limit lets be held
  const test_support::TempDir store("bomb");
  const std::string archive = store.Path("bomb.tar.gz");
  journal::Sha256 sha;
  const std::string zeros(kPiece, '\0');
  for (std::size_t i = 0; i < kPieces; ++i) sha.Add(zeros.data(), zeros.size());
  const std::string manifest = "qel backup 1\nfile qelS.DAT " + std::to_string(kPieces * kPiece) + " " + sha.Hex() +
                               " records 0\nend\n";
  test_support::WriteFile(archive, ZerosEntry("qelS.DAT", kPieces) + Entry("MANIFEST", manifest) + End());
  ASSERT_LT(fs::file_size(archive) * 1000, kPieces * kPiece * 2) << "about a thousand times smaller";
  ExpectRefused(archive,
                "the software database in the archive fails its checks: qelS.DAT: the header gives record size 0, "
                "not 498");
}

}  // namespace
