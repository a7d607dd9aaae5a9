#include "tests/keyed/KeyedFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "keyed/KeyedFormat.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "toolkit/KeyedErrorWindow.h"

namespace keyed_test {

namespace fs = std::filesystem;

void KitTest::SetUp() {
  oldDir_ = fs::current_path().string();
  std::string pattern = (fs::temp_directory_path() / "qel-keyed-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  dir_ = buffer.data();
  fs::current_path(dir_);
  platform::UseBackend(&backend_);
  platform::ClearHaltHooks();
  FreshKit();
}

void KitTest::FreshKit(keyed::ReportVariant variant) { keyed::InitKit({toolkit::ShowKeyedFileError, variant}); }

void KitTest::TearDown() {
  keyed::EmergencyWriteBack();
  keyed::SetReadOnly(false);
  platform::ClearHaltHooks();
  std::error_code ignored;
  fs::current_path(oldDir_, ignored);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

bool KitTest::EndsInReport(const std::function<void()>& action) {
  backend_.PushKeys(" ");
  try {
    action();
  } catch (const platform::Halted& halted) {
    EXPECT_EQ(halted.exitCode, 0);
    return true;
  }
  return false;
}

std::string KitTest::Bytes(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void KitTest::WriteBytes(const std::string& name, const std::string& bytes) const {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool KitTest::Exists(const std::string& name) const { return fs::exists(name); }

std::vector<std::string> KitTest::ErrorFileLines() const {
  const std::string text = Bytes("KEYFILE.ERR");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  if (start < text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
  return lines;
}

std::int32_t At32(const std::string& bytes, std::size_t offset) {
  return keyed::format::DecodeFixed32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
}

void Put32(std::string& bytes, std::size_t offset, std::int32_t value) {
  keyed::format::EncodeFixed32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

std::string Record(std::uint8_t fill, int size) {
  std::string record(static_cast<std::size_t>(size), static_cast<char>(fill));
  Put32(record, 0, 0);
  return record;
}

}  // namespace keyed_test
