// The user file of qel serve: one line per user, "NAME:HASH", HASH a
// crypt(3) hash as libcrypt makes it (yescrypt by default). Names are 1 to
// 32 of A-Z a-z 0-9 . _ -; passwords never appear in it, nor on a command line.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace serve {

// The users of a running server. The file is read again when it changed
// (another file put in its place, as --add-user does, or its size or time
// changed; checked with one stat per login), so that a user added or
// removed counts from the next request on. A file that cannot be read or
// is not well-formed then leaves the users as they were, with a warning.
// Safe to call from any thread.
class Users {
 public:
  using Warn = std::function<void(const std::string& text)>;
  explicit Users(Warn warn = {}) : warn_(std::move(warn)) {}

  // Reads the file; false with the reason when it cannot be read, holds a
  // line that is not "NAME:HASH", or no user.
  bool Load(const std::string& path, std::string& error);
  // True when `name` is a user and `password` gives its hash. An unknown
  // name takes as long as a wrong password (a hash of the same kind is
  // made), so that the time taken does not tell which names are users.
  bool Check(const std::string& name, const std::string& password);

 private:
  struct Table {
    std::map<std::string, std::string> Hashes;
  };
  // Which file was read, and when it last changed.
  struct Identity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    std::int64_t Modified = 0;  // nanoseconds since the epoch
    bool operator==(const Identity& other) const {
      return Device == other.Device && Inode == other.Inode && Size == other.Size && Modified == other.Modified;
    }
  };
  static bool Read(const std::string& path, Table& table, std::string& error);
  std::shared_ptr<const Table> Current();

  Warn warn_;
  std::string path_;
  std::mutex mutex_;
  std::shared_ptr<const Table> table_;
  Identity read_;
  // False while a change could still leave the file's identity as it is
  // (its time within a step of the clock of when it was read).
  bool settled_ = false;
};

bool ValidUserName(const std::string& name);

// Adds the user (replacing the line of one of that name) with a fresh hash
// of `password`, writing the file through a temporary one (mode 0600 when it
// is new). False with the reason.
bool AddUser(const std::string& path, const std::string& name, const std::string& password,
             std::string& error);

// The new password: typed twice at the terminal without echo, or one line of
// standard input when that is not a terminal. False with the reason (empty,
// not the same twice, nothing to read).
bool ReadNewPassword(std::string& password, std::string& error);

}  // namespace serve
