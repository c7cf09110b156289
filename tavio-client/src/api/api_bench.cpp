// Prints the rate of small JSON requests to the fake service over one reused
// connection, and the upload throughput of a 50 MB file next to the curl
// command line's own figure for the same upload.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/client.h"
#include "auth/credential_store.h"
#include "base/sha256.h"
#include "fake_service/fake_service.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Relies on the steady clock, so an adjustment of the system time during a run cannot distort a
// figure.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  tavio::testing::FakeService service;
  tavio::testing::TempDir dir;
  const auto credentials_path = dir / "credentials.json";
  auto tokens = service.issue_tokens("bench@example.org");
  tavio::StoredCredentials credentials;
  credentials.email = "bench@example.org";
  credentials.tokens = tavio::TokenPair{tokens.access_token, tokens.refresh_token, std::nullopt, std::nullopt};
  // The file has to be written before the client is created: create() loads the stored credentials
  // from it, and without them the client would start signed out.
  if (!tavio::CredentialStore::save(credentials_path, credentials)) return 1;
  auto client = tavio::api::ApiClient::create(service.url(), credentials_path);
  if (!client) return 1;

  constexpr int kRequests = 3000;
  auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    // The check is on the call and not on the optional inside it, so an account with no subdomain
    // still counts as a good request. One failed call ends the run without printing a rate.
    if (!client->get_subdomain()) return 1;
  }
  double spent = seconds_since(start);
  std::printf("small JSON requests (GET /api/sync/subdomain): %.0f requests/s (%d in %.2f s)\n", kRequests / spent,
              kRequests, spent);

  // Decimal megabytes, matching the division by 1e6 below: three uploads are 150,000,000 bytes, so
  // 1.5 s would print as 100 MB/s.
  constexpr std::size_t kUploadBytes = 50u * 1000 * 1000;
  const std::string content(kUploadBytes, 'u');
  const auto file = dir.write("upload.bin", content);
  const std::string content_hash = tavio::sha256_hex(content);
  // The scripted answer has to last for both loops, three uploads through the client and three
  // through curl.
  service.script("PUT", "/bench-upload",
                 tavio::testing::Script{.reply = tavio::testing::Reply{.status = 200}, .times = tavio::testing::Script::kForever});
  const std::string address = service.url() + "/bench-upload";
  constexpr int kUploads = 3;
  start = Clock::now();
  for (int i = 0; i < kUploads; ++i) {
    if (auto uploaded = client->upload_file(address, file, "hash", content_hash); !uploaded) {
      std::printf("upload failed: %s\n", uploaded.error().chain().c_str());
      return 1;
    }
  }
  spent = seconds_since(start);
  std::printf("upload of 50 MB through ApiClient::upload_file: %.0f MB/s (mean of %d)\n",
              kUploads * kUploadBytes / 1e6 / spent, kUploads);

  // The empty "Expect:" stops curl from announcing the large body and waiting for a 100 Continue,
  // a pause that would count against its throughput.
  const std::string command = "curl -s -o /dev/null -H 'Expect:' -H 'Content-Type: application/octet-stream' -T '" +
                              file.string() + "' '" + address + "'";
  start = Clock::now();
  for (int i = 0; i < kUploads; ++i) {
    // Each round starts a shell and a new curl process, so no connection is carried from one
    // upload to the next.
    if (std::system(command.c_str()) != 0) {
      std::printf("curl upload failed\n");
      return 1;
    }
  }
  spent = seconds_since(start);
  std::printf("upload of 50 MB through the curl command line:   %.0f MB/s (mean of %d, process start included)\n",
              kUploads * kUploadBytes / 1e6 / spent, kUploads);
  return 0;
}
