// SHA-256 of a stream of bytes (OpenSSL), as the backup manifest and the change journal record it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace journal {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const void* data, std::size_t size);
  // The digest in lower-case hexadecimal; ends the computation.
  std::string Hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace journal
