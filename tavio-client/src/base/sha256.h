#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace tavio {

// Incremental SHA-256; the digest is written as 64 lower-case hex digits.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::string finish_hex();

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace tavio
