/*
 * Reads and writes files in binary through one reader and one writer, which the other overloads
 * convert to and from. The readers differ in whether a file that cannot be opened throws or reads
 * as empty.
 */
#include "tests/support/WholeFiles.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

namespace {

bool Read(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  // Returns before bytes is touched, so ReadFileIfAny hands back its empty string.
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (!Read(path, &bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
  const std::string bytes = ReadFile(path);
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::string ReadFileIfAny(const std::string& path) {
  std::string bytes;
  Read(path, &bytes);
  return bytes;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check after it also catches bytes that failed only then, as
  // on a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as absent.
  return stat(path.c_str(), &st) == 0;
}

}  // namespace test_support
