/*
 * Takes the running program to a newer release in three steps that the caller chains. check() asks
 * the feeds and yields an Update, download() turns that into a VerifiedPackage, and install()
 * accepts only this type, so bytes that have not been verified do not reach the program file.
 * Nothing is remembered between the steps: what a later one needs travels in the settings and the
 * returned values.
 */
#include "updater/self_update.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "base/file_io.h"
#include "json/record.h"
#include "context/semver.h"
#include "updater/minisign.h"
#include "updater/signed_version.h"

namespace tavio::app::updater {
namespace {

constexpr std::uint64_t kMaxFeedBytes = 1 << 20;
constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{512} << 20;

Result<std::optional<Update>> check_feed(const UpdaterSettings& settings, const std::string& endpoint) {
  FetchLimits limits{settings.timeout, kMaxFeedBytes, settings.trusted_certificates, settings.insecure_transport};
  std::string text = TRY(fetch_https(endpoint, "The update feed", limits));
  Feed feed = TRY_CONTEXT(json::decode<Feed>(text), "The update feed is not valid");
  json::Value document = TRY(json::Value::parse(text));

  auto offered = parse_release_version(feed.version);
  if (!offered) return fail(fmt::format("The update feed's version {} is not a semantic version", feed.version));
  auto running = parse_semver(settings.current_version);
  if (!running) return fail(fmt::format("The running version {} is not a semantic version", settings.current_version));
  // Not newer is a success with an empty optional, settled before the package lookup, so a feed
  // that lacks this platform is no error then.
  if (*offered <= *running) return std::optional<Update>();

  FeedPackage package = TRY(package_for(feed, settings.platform));
  if (!allowed_address(package.url, settings.insecure_transport)) return fail("The update package's address must use https");
  return Update{feed.version, feed.notes, feed.pub_date, std::move(package), std::move(document)};
}

}  // namespace

Result<std::optional<Update>> check(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return fail("No update feed is configured");
  // Every address is checked before the first is asked: one refused address late in the list fails
  // the whole check with nothing sent.
  for (const std::string& endpoint : settings.endpoints) {
    if (!allowed_address(endpoint, settings.insecure_transport)) return fail("The configured updater endpoint must use a secure protocol like `https`.");
  }
  Result<std::optional<Update>> outcome;
  for (const std::string& endpoint : settings.endpoints) {
    outcome = check_feed(settings, endpoint);
    // An empty optional ends the search too. Only an error moves on to the next feed, and when all
    // fail the last error is returned.
    if (outcome) break;
  }
  return outcome;
}

Result<VerifiedPackage> download(const UpdaterSettings& settings, const Update& update, const FetchProgress& progress) {
  PublicKey key = TRY(PublicKey::parse(settings.pubkey));
  Signature signature = TRY(Signature::parse(update.package.signature));
  // A package under another key is not worth downloading.
  if (signature.key_id != key.key_id) return fail(key_id_mismatch(signature.key_id, key.key_id));
  FetchLimits limits{settings.timeout, kMaxPackageBytes, settings.trusted_certificates, settings.insecure_transport};
  std::string bytes = TRY(fetch_https(update.package.url, "The update package", limits, progress));
  TRY(verify(key, signature, bytes));
  // Comes after verify(), which checks the global signature over the trusted comment. The version
  // in it ties the bytes to the offer: a package signed as 0.1.5 but offered as 99.0.0 stops here.
  TRY(check_signed_version(signature.trusted_comment, update.version, settings.current_version));
  return VerifiedPackage(std::move(bytes));
}

Result<void> install(const VerifiedPackage& package, const std::filesystem::path& program) {
  std::error_code error;
  // Resolved first, since a rename over a symbolic link would replace the link and leave the
  // program file as it was.
  std::filesystem::path target = std::filesystem::canonical(program, error);
  if (error) return fail(os_error(error).context("The program file cannot be found"));
  struct stat status{};
  if (::stat(target.c_str(), &status) != 0) {
    return fail(os_error_from_errno(errno).context("The program file cannot be read"));
  }
  if (!S_ISREG(status.st_mode)) return fail("The program file is not a regular file");
  // The mask keeps the permission, set-id and sticky bits and drops the file type.
  TRY_CONTEXT(write_file_atomically(target, package.bytes(), status.st_mode & 07777),
              "The update could not be installed");
  return {};
}

}  // namespace tavio::app::updater
