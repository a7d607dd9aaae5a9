/*
 * Keeps one OpenSSL digest context per object: the constructor starts it, Add may feed it in
 * pieces of any size, and Hex finishes it, so Hex comes last and once.
 */
#include "journal/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace journal {

struct Sha256::State {
  EVP_MD_CTX* Context = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->Context = EVP_MD_CTX_new();
  if (state_->Context == nullptr || EVP_DigestInit_ex(state_->Context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->Context); }

void Sha256::Add(const void* data, std::size_t size) { EVP_DigestUpdate(state_->Context, data, size); }

std::string Sha256::Hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->Context, digest, &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first, so byte 0x0a gives "0a" and leading zeros are kept.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

}  // namespace journal
