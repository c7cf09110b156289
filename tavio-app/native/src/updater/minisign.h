#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

// Minisign public keys and signatures, in the form the update settings and
// the feed carry them: Base64 of the key's or the signature's text file.
namespace tavio::app::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};

  // Base64 of "untrusted comment: ...\n" + Base64 of "Ed", key id and key.
  static Result<PublicKey> parse(std::string_view base64_text);
};

struct Signature {
  bool prehashed = false;  // "ED": over the file's BLAKE2b-512; "Ed": over the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment

  // Base64 of the four lines: untrusted comment, signature, trusted
  // comment, global signature.
  static Result<Signature> parse(std::string_view base64_text);
};

// The key id as minisign prints it: 16 upper-case hexadecimal digits.
std::string key_id_text(const KeyId& id);
// "The update was signed with key {}, not with the configured key {}".
std::string key_id_mismatch(const KeyId& signed_with, const KeyId& configured);

// Checks the key id, the signature over `content` and the global signature
// over the trusted comment; any mismatch fails.
Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view content);

}  // namespace tavio::app::updater
