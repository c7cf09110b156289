/*
 * Reads minisign public keys and signatures and checks a package against them with libsodium. Both
 * texts are Base64 around a whole minisign file, whose lines hold Base64 again, so the parsers
 * decode twice and check the sizes before copying bytes into fixed arrays. verify then takes the
 * parsed key and signature, compares their key ids, and checks the content's signature first and
 * the trusted comment's second.
 */
#include "updater/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tavio::app::updater {
namespace {

std::optional<std::string> from_base64(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, libsodium stops at the first character outside the alphabet without failing, so
  // the comparison with the text's end is what refuses trailing characters, a line end included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a key or signature file, without line ends ("\n" or "\r\n");
// a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Takes the first N bytes without checking that they exist; the callers compare the record's size
// beforehand.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::copy_n(bytes.begin(), N, out.begin());
}

bool verifies(const std::array<std::uint8_t, 64>& signature, std::string_view message,
              const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

Result<PublicKey> PublicKey::parse(std::string_view base64_text) {
  auto text = from_base64(base64_text);
  if (!text) return fail("The update public key is not valid Base64");
  auto lines = lines_of(*text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return fail("The update public key is not a minisign key");
  auto record = from_base64(lines[1]);
  // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
  if (!record || record->size() != 42 || !record->starts_with("Ed")) {
    return fail("The update public key is not a minisign Ed25519 key");
  }
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(key.key, std::string_view(*record).substr(10, 32));
  return key;
}

Result<Signature> Signature::parse(std::string_view base64_text) {
  auto text = from_base64(base64_text);
  if (!text) return fail("The update signature is not valid Base64");
  auto lines = lines_of(*text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("The update signature is not a minisign signature");
  }
  auto record = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature. The global signature
  // is a bare 64.
  if (!record || record->size() != 74 || !global || global->size() != 64) {
    return fail("The update signature is not a minisign signature");
  }
  Signature signature;
  std::string_view algorithm = std::string_view(*record).substr(0, 2);
  // "ED" signs a hash of the content and "Ed" the content itself; verify chooses its message by
  // this flag.
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return fail("The update signature uses an unknown algorithm");
  }
  copy_bytes(signature.key_id, std::string_view(*record).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*record).substr(10, 64));
  // Kept without its prefix, since the global signature covers just the text after it.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(signature.global_signature, *global);
  return signature;
}

std::string key_id_text(const KeyId& id) {
  std::string text;
  // The id is a little-endian number, so it is printed from the last byte: 01 02 03 04 05 06 07 08
  // becomes 0807060504030201.
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) text += fmt::format("{:02X}", *byte);
  return text;
}

std::string key_id_mismatch(const KeyId& signed_with, const KeyId& configured) {
  return fmt::format("The update was signed with key {}, not with the configured key {}", key_id_text(signed_with),
                     key_id_text(configured));
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view content) {
  // Compared first, so that a package signed with another key gets a message naming both keys
  // instead of a plain mismatch.
  if (signature.key_id != key.key_id) return fail(key_id_mismatch(signature.key_id, key.key_id));
  // A repeated call returns 1, which is no failure; just a negative result is.
  if (sodium_init() < 0) return fail("The signature library could not be started");
  // Declared outside the branch because `message` may view it until the signature is checked.
  std::string digest;
  std::string_view message = content;
  if (signature.prehashed) {
    // The longest BLAKE2b digest, 64 bytes, unkeyed, as minisign's prehashed form uses.
    digest.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), digest.size(),
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(), nullptr, 0);
    message = digest;
  }
  if (!verifies(signature.signature, message, key.key)) return fail("The update's signature does not match the package");

  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this signature: one taken from another signature fails.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (!verifies(signature.global_signature, signed_comment, key.key)) {
    return fail("The update signature's trusted comment does not verify");
  }
  return {};
}

}  // namespace tavio::app::updater
