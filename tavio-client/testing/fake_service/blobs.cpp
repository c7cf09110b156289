#include "fake_service/blobs.h"

#include <fmt/format.h>

#include <memory>

#include "base/file_io.h"
#include "base/sha256.h"

namespace tavio::testing::fake {
namespace {

constexpr std::uint64_t kBlobLimit = std::uint64_t{1} << 30;

// A blob name is a hash: anything else in its place would name a path.
bool is_blob_name(std::string_view name) {
  return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

Result<SharedBytes> read_blob(const std::filesystem::path& blob_folder, const std::string& blob,
                              const std::string& path, std::map<std::string, SharedBytes>& read) {
  if (!is_blob_name(blob)) return fail(Error(fmt::format("file {} names no blob: {}", path, blob)));
  if (auto known = read.find(blob); known != read.end()) return known->second;
  auto content = TRY_CONTEXT(read_regular_file(blob_folder / blob, kBlobLimit),
                             fmt::format("Failed to read the bytes of {}", path));
  if (!content) return fail(Error(fmt::format("the bytes of {} are missing", path)));
  return read.emplace(blob, std::make_shared<const std::string>(std::move(*content))).first->second;
}

Result<std::string> write_blob(const std::filesystem::path& blob_folder, const std::string& bytes) {
  std::string name = sha256_hex(bytes);
  const std::filesystem::path blob = blob_folder / name;
  std::error_code missing;
  if (!std::filesystem::exists(blob, missing)) TRY(write_file_replacing(blob, bytes));
  return name;
}

}  // namespace tavio::testing::fake
