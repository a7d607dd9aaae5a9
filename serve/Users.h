// The user file of qel serve: one line per user, "NAME:HASH", HASH a
// crypt(3) hash as libcrypt makes it (yescrypt by default). Names are 1 to
// 32 of A-Z a-z 0-9 . _ -; passwords never appear in it, nor on a command line.
#pragma once

#include <map>
#include <string>

namespace serve {

class Users {
 public:
  // Reads the file; false with the reason when it cannot be read, holds a
  // line that is not "NAME:HASH", or no user.
  bool Load(const std::string& path, std::string& error);
  // True when `name` is a user and `password` gives its hash.
  bool Check(const std::string& name, const std::string& password) const;

 private:
  std::map<std::string, std::string> hashes_;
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
