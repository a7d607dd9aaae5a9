/*
 * Prepares and clears the state that the kit's tests share, turns a fatal halt into a checkable
 * result, and builds and decodes the bytes that tests compare with files on disk.
 */
#include "tests/keyed/KeyedFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "keyed/KeyedFormat.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/InProcessRuns.h"
#include "toolkit/KeyedErrorWindow.h"

namespace keyed_test {

namespace fs = std::filesystem;

void KitTest::SetUp() {
  dir_.emplace("keyed");
  platform::UseBackend(&backend_);
  platform::ClearHaltHooks();
  FreshKit();
}

void KitTest::FreshKit(keyed::ReportVariant variant) { keyed::InitKit({toolkit::ShowKeyedFileError, variant}); }

void KitTest::TearDown() {
  // Runs while the temporary directory still exists; dir_ goes last.
  keyed::EmergencyWriteBack();
  // The mode outlives a DataFile, so a test that leaves it on would affect the next one.
  keyed::SetReadOnly(false);
  platform::ClearHaltHooks();
  dir_.reset();
}

bool KitTest::EndsInReport(const std::function<void()>& action) {
  backend_.PushKeys(" ");
  try {
    action();
  } catch (const platform::Halted& halted) {
    // A wrong exit code fails the test, yet the result is still true.
    EXPECT_EQ(halted.exitCode, 0);
    return true;
  }
  return false;
}

std::vector<std::string> KitTest::ErrorFileLines() const {
  const std::string text = ReadFileIfAny("KEYFILE.ERR");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  // An unterminated tail is kept but marked: "a\r\nb" gives "a" and "b<no CR LF>".
  if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
  return lines;
}

std::int32_t At32(const std::string& bytes, std::size_t offset) {
  return keyed::format::DecodeFixed32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

void Put32(std::string& bytes, std::size_t offset, std::int32_t value) {
  keyed::format::EncodeFixed32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

// Needs size of at least 4, since Put32 checks no bounds; Record(9, 20) is four 0 bytes, then
// sixteen 9s.
std::string Record(std::uint8_t fill, int size) {
  std::string record(static_cast<std::size_t>(size), static_cast<char>(fill));
  Put32(record, 0, 0);
  return record;
}

}  // namespace keyed_test
