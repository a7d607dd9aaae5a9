#include "serve/Users.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/Files.h"
#include "repair/FileImage.h"

namespace serve {

bool ValidUserName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// Splits "NAME:HASH"; false for anything else.
bool ParseLine(const std::string& line, std::string& name, std::string& hash) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  name = line.substr(0, colon);
  hash = line.substr(colon + 1);
  return ValidUserName(name) && !hash.empty() && hash.find(':') == std::string::npos;
}

// Compares all of both, so that the time taken does not tell where they differ.
bool SameBytes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The most a user file is read into memory: a line is a name and a hash of
// about a hundred bytes, so this is thousands of users, and a file named by
// mistake (a disk image, a log) is refused instead of read whole.
constexpr std::uint64_t kUserFileLimit = 1024 * 1024;

// Reads the user file through the file service (never waiting on a pipe in
// its place); 2 when it is not there.
int ReadUserFile(const std::string& path, std::istringstream& in, std::string& error) {
  repair::Bytes bytes;
  const int code = repair::ReadWholeFile(path, &bytes, kUserFileLimit);
  if (code == 0) {
    in.str(std::string(bytes.begin(), bytes.end()));
  } else if (code == repair::kFileTooLarge) {
    error = "the user file " + path + " is larger than " + std::to_string(kUserFileLimit) +
            " bytes, which no user file is";
  } else if (const std::string why = repair::WhyNotAFile(path); !why.empty()) {
    error = "the user file " + path + " " + why + ", not a file";
  } else {
    error = "cannot read the user file " + path;
  }
  return code;
}

}  // namespace

namespace {

// The steps a file's time may move in: the kernel's clock tick, or two
// whole seconds on some file systems.
constexpr std::int64_t kTimeStepNanoseconds = 2'000'000'000;

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool Users::Read(const std::string& path, Table& table, std::string& error) {
  std::istringstream in;
  if (ReadUserFile(path, in, error) != 0) return false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::string name, hash;
    if (!ParseLine(line, name, hash)) {
      error = path + " line " + std::to_string(number) + " is not NAME:HASH";
      return false;
    }
    table.Hashes[name] = hash;
  }
  if (table.Hashes.empty()) {
    error = path + " names no user (qel serve --add-user NAME --users FILE adds one)";
    return false;
  }
  return true;
}

bool Users::Load(const std::string& path, std::string& error) {
  path_ = path;
  auto table = std::make_shared<Table>();
  if (!Read(path, *table, error)) return false;
  table_ = std::move(table);
  // The identity is taken on the first login: a change between this read
  // and then is seen too, as the identity then is unsettled.
  return true;
}

std::shared_ptr<const Users::Table> Users::Current() {
  struct stat info {};
  Identity now;
  if (stat(path_.c_str(), &info) == 0) {
    now = {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim)};
  }
  std::lock_guard<std::mutex> hold(mutex_);
  if (settled_ && now == read_) return table_;
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  const bool changed = !(now == read_);
  read_ = now;
  settled_ = now.Size >= 0 && Nanoseconds(clock) - now.Modified > kTimeStepNanoseconds;
  auto table = std::make_shared<Table>();
  std::string error;
  if (Read(path_, *table, error)) {
    table_ = std::move(table);
  } else if (changed && warn_) {
    warn_(error + "; the users read before still log in");
  }
  return table_;
}

bool Users::Check(const std::string& name, const std::string& password) {
  const std::shared_ptr<const Table> table = Current();
  const auto found = table->Hashes.find(name);
  // An unknown name is hashed with a user's settings (the same method and
  // cost) and refused whatever comes out.
  const std::string& setting = found != table->Hashes.end() ? found->second : table->Hashes.begin()->second;
  crypt_data data{};
  const char* hashed = crypt_r(password.c_str(), setting.c_str(), &data);
  return found != table->Hashes.end() && hashed != nullptr && hashed[0] != '*' && SameBytes(hashed, setting);
}

bool AddUser(const std::string& path, const std::string& name, const std::string& password,
             std::string& error) {
  if (!ValidUserName(name)) {
    error = "a user name is 1 to 32 of A-Z a-z 0-9 . _ -";
    return false;
  }
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr) {
    error = "no salt for the hash: " + std::string(std::strerror(errno));
    return false;
  }
  crypt_data data{};
  const char* hashed = crypt_r(password.c_str(), salt, &data);
  if (hashed == nullptr || hashed[0] == '*') {
    error = "the password cannot be hashed";
    return false;
  }
  std::vector<std::string> lines;
  bool exists = false;
  {
    std::istringstream in;
    std::string why;
    const int code = ReadUserFile(path, in, why);
    if (code != 0 && code != platform::dos::kFileNotFound) {
      error = why;
      return false;
    }
    exists = code == 0;
    std::string line, lineName, hash;
    while (std::getline(in, line)) {
      if (ParseLine(line, lineName, hash) && lineName == name) continue;
      if (!line.empty()) lines.push_back(line);
    }
  }
  lines.push_back(name + ":" + hashed);
  struct stat info {};
  const mode_t mode = exists && stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  const std::string part = path + ".part";
  // Made afresh, never through a link or pipe left under the name.
  unlink(part.c_str());
  const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  std::FILE* out = fd < 0 ? nullptr : fdopen(fd, "w");
  if (out == nullptr) {
    if (fd >= 0) close(fd);
    error = "cannot write " + part + ": " + std::strerror(errno);
    return false;
  }
  fchmod(fileno(out), mode);
  for (const std::string& line : lines) std::fprintf(out, "%s\n", line.c_str());
  const bool written = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
  std::fclose(out);
  if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

namespace {

bool ReadHidden(const char* prompt, std::string& line) {
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios old{};
  const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
  if (terminal) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  return read;
}

}  // namespace

bool ReadNewPassword(std::string& password, std::string& error) {
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!ReadHidden("Password: ", password) || !ReadHidden("Again: ", again)) {
      error = "no password typed";
      return false;
    }
    if (password != again) {
      error = "the two passwords differ";
      return false;
    }
  } else if (!std::getline(std::cin, password)) {
    error = "no password on standard input";
    return false;
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    error = "the password is empty";
    return false;
  }
  return true;
}

}  // namespace serve
