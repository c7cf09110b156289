// Minisign keys and signatures as the update settings and the feed carry
// them. Any text given as a key or a signature is read without harm, and
// none verifies a package it was not made for. A signature made over the
// package verifies, and no longer does once any byte of the package, of its
// trusted comment or of the signature itself has changed.
//
// Input: a flags byte, then the trusted comment up to the first line feed,
// then the package.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "self_update_test_support.h"
#include "updater/minisign.h"

namespace {

using tavio::app::updater::PublicKey;
using tavio::app::updater::Signature;
using tavio::app::updater::verify;
using tavio::app::updater::testing::MinisignKey;
using tavio::app::updater::testing::to_base64;

const MinisignKey& signer() {
  static const MinisignKey key;
  return key;
}

const PublicKey& public_key() {
  static const PublicKey key = [] {
    auto parsed = PublicKey::parse(signer().pubkey());
    FUZZ_CHECK(parsed);
    return *parsed;
  }();
  return key;
}

// Raw text read as a key and as a signature, with and without the outer
// Base64, so that the lines inside are reached too.
void read_foreign(std::string_view text, std::string_view package) {
  for (const std::string& form : {std::string(text), to_base64(text)}) {
    (void)PublicKey::parse(form);
    if (auto signature = Signature::parse(form)) FUZZ_CHECK(!verify(public_key(), *signature, package));
  }
}

void check_rejects(Signature signature, std::string_view package) {
  FUZZ_CHECK(!verify(public_key(), signature, package));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  read_foreign(rest, rest);

  // A trusted comment is one line of the signature file.
  const std::size_t line_end = rest.find('\n');
  std::string comment(rest.substr(0, line_end));
  std::erase(comment, '\r');
  const std::string package(line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1));

  MinisignKey::SignOptions options;
  options.prehashed = (flags & 1) != 0;
  options.trusted_comment = comment;
  auto signature = Signature::parse(signer().sign(package, options));
  FUZZ_CHECK(signature);
  FUZZ_CHECK(signature->prehashed == options.prehashed);
  FUZZ_CHECK(signature->trusted_comment == comment);
  FUZZ_CHECK(verify(public_key(), *signature, package));

  // Bytes of the package spread over its length (each one, when it is
  // short), changed by a value the flags pick.
  const auto delta = static_cast<char>((flags >> 1) | 1);
  const std::size_t step = std::max<std::size_t>(1, package.size() / 32);
  std::string changed = package;
  for (std::size_t i = flags % step; i < changed.size(); i += step) {
    changed[i] ^= delta;
    check_rejects(*signature, changed);
    changed[i] ^= delta;
  }
  check_rejects(*signature, package + '\0');
  if (!package.empty()) check_rejects(*signature, std::string_view(package).substr(1));

  Signature other_comment = *signature;
  other_comment.trusted_comment += 'x';
  check_rejects(other_comment, package);
  if (!comment.empty()) {
    other_comment.trusted_comment = comment.substr(1);
    check_rejects(other_comment, package);
  }
  Signature other_mode = *signature;
  other_mode.prehashed = !other_mode.prehashed;
  check_rejects(other_mode, package);
  const std::size_t at = flags % 64;
  Signature other_bytes = *signature;
  other_bytes.signature[at] ^= static_cast<std::uint8_t>(delta);
  check_rejects(other_bytes, package);
  other_bytes = *signature;
  other_bytes.global_signature[at] ^= static_cast<std::uint8_t>(delta);
  check_rejects(other_bytes, package);
  other_bytes = *signature;
  other_bytes.key_id[at % 8] ^= static_cast<std::uint8_t>(delta);
  check_rejects(other_bytes, package);
  return 0;
}
