/*
 * Drives a signed-in ApiClient against the fixture's service_ and checks both ends: what the
 * client returns, and what the service's journal says was sent. Scripted answers for a method and
 * path are used up in the order they were added, and a Script without a reply lets the service
 * answer from its own state. Scripts therefore have to be queued before the call they affect, and
 * a test that runs several cases clears the journal between them so that request counts start from
 * zero. Where log lines matter, a capture is opened before the calls it should see.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "base/log_targets.h"
#include "base/sha256.h"
#include "client_test_support.h"

namespace tavio::api {
namespace {

using testing::Reply;
using testing::Script;

// `files` is the inside of the JSON array and `tail` is raw text placed after its closing bracket,
// so a non-empty tail must begin with a comma. An empty tail gives a page with neither "truncated"
// nor "cursor", which the client takes as the last one.
Script manifest_page(std::string_view files, std::string_view tail) {
  return answer(200, R"({"success":true,"data":{"files":[)" + std::string(files) + "]" + std::string(tail) + "}}");
}

// The pages hold two, one and one files and must come back joined in page order. The first cursor
// has a slash, a space, a plus and an equals sign, so it only survives the query string if each is
// percent-encoded.
TEST_F(ApiClientTest, ManifestOverThreePages) {
  ApiClient client = signed_in_client();
  service_.script("GET", "/api/sync/manifest",
                  manifest_page(R"({"path":"/a","size":1},{"path":"/b","size":2})", R"(,"truncated":true,"cursor":"next/2 +=")"));
  service_.script("GET", "/api/sync/manifest", manifest_page(R"({"path":"/c","size":3})", R"(,"truncated":true,"cursor":"p3")"));
  // A cursor without "truncated" must not be followed; doing so would show up below as a fourth
  // request.
  service_.script("GET", "/api/sync/manifest", manifest_page(R"({"path":"/d","size":4})", R"(,"cursor":"unused")"));
  log::Capture capture;

  auto files = client.get_manifest();
  ASSERT_TRUE(files) << files.error().chain();
  std::vector<std::string> paths;
  for (const auto& f : *files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));

  auto sent = service_.journal("GET", "/api/sync/manifest");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].target, "/api/sync/manifest");
  EXPECT_EQ(sent[1].target, "/api/sync/manifest?cursor=next%2F2%20%2B%3D");
  EXPECT_EQ(sent[2].target, "/api/sync/manifest?cursor=p3");
  EXPECT_EQ(capture.messages(log::Level::Debug, kApiLog),
            (std::vector<std::string>{"Fetching manifest", "Fetching manifest", "Fetching manifest"}));
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Fetched manifest with 4 files"));
}

// No page is scripted here, so the service pages by itself: seven files at three a page make 3 + 3
// + 1, hence three requests.
TEST_F(ApiClientTest, ManifestFollowsTheServicesOwnCursors) {
  for (const char* path : {"/a b.md", "/b.md", "/c.md", "/d.md", "/e.md", "/f.md", "/g.md"}) service_.put_file(path, "x");
  service_.set_manifest_page_size(3);
  ApiClient client = signed_in_client();
  auto files = client.get_manifest();
  ASSERT_TRUE(files) << files.error().chain();
  EXPECT_EQ(files->size(), 7u);
  EXPECT_EQ(service_.journal("GET", "/api/sync/manifest").size(), 3u);
}

// Two good pages followed by a failed one must give an error, not a short list that a caller could
// mistake for the whole manifest. Exactly three requests also shows that a 500 is not retried.
TEST_F(ApiClientTest, ManifestFailsWholeOnAFailedPage) {
  for (const char* path : {"/a.md", "/b.md", "/c.md"}) service_.put_file(path, "x");
  service_.set_manifest_page_size(1);
  ApiClient client = signed_in_client();
  // Lets the first two requests through to the service's own paging, so that the 500 meets the
  // third page.
  service_.script("GET", "/api/sync/manifest", Script{.times = 2});
  service_.script("GET", "/api/sync/manifest", answer(500, "page lost"));
  log::Capture capture;

  auto files = client.get_manifest();
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().message(), "Request failed: 500 Internal Server Error - page lost");
  EXPECT_EQ(service_.journal("GET", "/api/sync/manifest").size(), 3u);
  EXPECT_TRUE(capture.messages(log::Level::Info, kApiLog).empty());
}

// The three requests are page one, page two refused with 401, and page two again. Equal targets
// for the last two show that the cursor is kept across the retry and paging does not start over.
TEST_F(ApiClientTest, ManifestUnauthorizedOnALaterPageRepeatsOnlyThatPage) {
  for (const char* path : {"/a.md", "/b.md"}) service_.put_file(path, "x");
  service_.set_manifest_page_size(1);
  ApiClient client = signed_in_client();
  service_.script("GET", "/api/sync/manifest", Script{});
  service_.script("GET", "/api/sync/manifest", answer(401));

  auto files = client.get_manifest();
  ASSERT_TRUE(files) << files.error().chain();
  EXPECT_EQ(files->size(), 2u);
  auto sent = service_.journal("GET", "/api/sync/manifest");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].target, sent[2].target);
}

// Without a cursor there is nothing to follow, so the client gives up after one request. A
// repeated cursor can only be noticed once the second page hands back the one just used, hence two
// requests.
TEST_F(ApiClientTest, ManifestStopsInsteadOfLoopingForEver) {
  struct Case {
    Script page;
    std::string expected;
    std::size_t requests;
  };
  const Case cases[] = {
      {manifest_page(R"({"path":"/a","size":1})", R"(,"truncated":true)"), "Manifest page is truncated but carries no cursor", 1},
      {manifest_page("", R"(,"truncated":true,"cursor":null)"), "Manifest page is truncated but carries no cursor", 1},
      {manifest_page("", R"(,"truncated":true,"cursor":"same")"), "Manifest cursor repeated: same", 2},
      // Only the start of a long cursor is quoted.
      {manifest_page("", R"(,"truncated":true,"cursor":")" + std::string(4000, 'c') + "\""),
       "Manifest cursor repeated: " + std::string(256, 'c') + "\u2026", 2},
  };
  ApiClient client = signed_in_client();
  // Taken by value because the page's repeat count is changed below, while the table is const.
  for (Case c : cases) {
    service_.clear_journal();
    service_.clear_scripts();
    c.page.times = Script::kForever;
    service_.script("GET", "/api/sync/manifest", c.page);
    auto files = client.get_manifest();
    ASSERT_FALSE(files);
    EXPECT_EQ(files.error().message(), c.expected);
    EXPECT_EQ(service_.journal("GET", "/api/sync/manifest").size(), c.requests);
  }
  // The last case's script never runs out, so it has to be removed before another page can be
  // answered.
  service_.clear_scripts();
  service_.script("GET", "/api/sync/manifest", manifest_page(R"({"path":"/a","size":1})", ""));
  auto single = client.get_manifest();
  ASSERT_TRUE(single);
  EXPECT_EQ(single->size(), 1u);
}

// A service whose cursor leads to a new page every time, for ever.
TEST_F(ApiClientTest, ManifestOfEndlessFreshCursorsStops) {
  ApiClient client = signed_in_client();
  // Queues 1001 pages, one more than the client may read. If the limit were off by one, the extra
  // page would still be answered and the journal would count 1001 requests instead of 1000.
  for (int page = 0; page <= 1000; ++page) {
    service_.script("GET", "/api/sync/manifest",
                    manifest_page(R"({"path":"/a","size":1})",
                                  R"(,"truncated":true,"cursor":"page-)" + std::to_string(page) + "\""));
  }
  auto files = client.get_manifest();
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().message(), "Manifest has more than 1000 pages");
  EXPECT_EQ(service_.journal("GET", "/api/sync/manifest").size(), 1000u);
}

// Letters, digits and - . _ ~ stay as they are, and other bytes become %XX, the slash included.
// Encoding works on UTF-8 bytes, so the one letter C3 A9 turns into two escapes. Getting the
// stored content back shows that the service decodes the query to the same path.
TEST_F(ApiClientTest, PathQueriesArePercentEncoded) {
  struct Case {
    std::string path;
    std::string query;
  };
  const Case cases[] = {
      {"blog/my post.html", "blog%2Fmy%20post.html"},
      {"Az09-._~", "Az09-._~"},
      {"caf\xC3\xA9.html", "caf%C3%A9.html"},
      {"a&b=c?d#e+f%", "a%26b%3Dc%3Fd%23e%2Bf%25"},
  };
  ApiClient client = signed_in_client();
  for (const Case& c : cases) {
    service_.set_site_page(c.path, "<p>site</p>");
    service_.set_html_page(c.path, "<p>html</p>");
    service_.set_component(c.path, "component");
    service_.clear_journal();
    auto site = client.get_site_page(c.path);
    ASSERT_TRUE(site) << c.path << ": " << site.error().chain();
    EXPECT_EQ(*site, "<p>site</p>");
    auto html = client.get_html_page(c.path);
    ASSERT_TRUE(html) << html.error().chain();
    EXPECT_EQ(*html, "<p>html</p>");
    auto component = client.get_component(c.path);
    ASSERT_TRUE(component) << component.error().chain();
    EXPECT_EQ(*component, "component");

    auto sent = service_.journal();
    // One request for each call, in the order of the calls, which the indexes below rely on.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].target, "/api/sync/site-page?path=" + c.query);
    EXPECT_EQ(sent[1].target, "/api/sync/html-page?path=" + c.query);
    EXPECT_EQ(sent[2].target, "/api/sync/component?path=" + c.query);
  }
}

TEST_F(ApiClientTest, RequestBodiesAsSent) {
  ApiClient client = signed_in_client();
  ASSERT_TRUE(client.write_source("/a.md", "text", std::nullopt));
  // An empty expected hash is not the same as none: nullopt leaves the key out of the body, while
  // "" is sent as an empty string.
  ASSERT_TRUE(client.write_source("/a.md", "text", ""));
  auto writes = service_.journal("POST", "/api/sync/write-source");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].body, R"({"path":"/a.md","content":"text"})");
  EXPECT_EQ(writes[1].body, R"({"path":"/a.md","content":"text","expectedHash":""})");
  EXPECT_EQ(writes[0].header("Content-Type"), "application/json");

  // Base version 0 must still be written out, as must the empty folders, files and patterns; none
  // of them may be dropped for being empty or zero.
  auto pushed = client.update_project_structure(ProjectStructure{}, 0);
  ASSERT_TRUE(pushed) << pushed.error().chain();
  auto puts = service_.journal("PUT", "/api/sync/project-structure");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].body, R"({"structure":{"version":1,"folders":{},"files":{},"ignorePatterns":[]},"baseVersion":0})");
  EXPECT_EQ(puts[0].header("Content-Length"), std::to_string(puts[0].body.size()));

  ASSERT_TRUE(client.publish());
  auto publish = service_.journal("POST", "/api/sync/publish");
  ASSERT_EQ(publish.size(), 1u);
  // A request without a body carries no Content-Type at all, rather than an empty or default one.
  EXPECT_EQ(publish[0].header("Content-Type"), std::nullopt);
  EXPECT_EQ(publish[0].body, "");
}

// The 401 causes one resend, and the 409 that answers it goes to the caller without a third
// attempt. The body has to outlive the first send for the two to be equal.
TEST_F(ApiClientTest, UnauthorizedPushIsResentWithTheSameBody) {
  ApiClient client = signed_in_client();
  service_.script("PUT", "/api/sync/project-structure", answer(401));
  service_.script("PUT", "/api/sync/project-structure", answer(409, "stale base"));
  ProjectStructure structure;
  // Makes the structure differ from an empty one, so the comparison of the two bodies covers real
  // content.
  structure.add_ignore_pattern("*.tmp");
  auto pushed = client.update_project_structure(structure, 4);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message(), "Request failed: 409 Conflict - stale base");
  auto puts = service_.journal("PUT", "/api/sync/project-structure");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].body, puts[1].body);
}

// The counts come from the service's answers: two components were stored and five baseline files
// were set.
TEST_F(ApiClientTest, BulkDeletionsReturnTheirCounts) {
  ApiClient client = signed_in_client();
  service_.set_component("a", "x");
  service_.set_component("b", "y");
  service_.set_baseline_file_count(5);
  log::Capture capture;
  auto components = client.delete_components();
  ASSERT_TRUE(components) << components.error().chain();
  EXPECT_EQ(*components, 2u);
  auto baseline = client.delete_baseline();
  ASSERT_TRUE(baseline);
  EXPECT_EQ(*baseline, 5u);
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Deleted 2 components"));
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Deleted 5 baseline files"));
  EXPECT_TRUE(capture.contains(log::Level::Debug, kApiLog, "Deleting baseline"));

  // A successful envelope around the wrong record must be an error, not a count of zero. The
  // message stays general, and the missing field is named only deeper in the chain.
  service_.script("POST", "/api/sync/delete-site-pages", answer(200, R"({"success":true,"data":{"key":"k","status":"s"}})"));
  auto wrong_record = client.delete_site_pages();
  ASSERT_FALSE(wrong_record);
  EXPECT_EQ(wrong_record.error().message(), "error decoding response body");
  EXPECT_TRUE(wrong_record.error().chain().find("missing field `deleted`") != std::string::npos);
}

TEST_F(ApiClientTest, DomainAnswersAreKeptWithTheAccount) {
  ApiClient client = signed_in_client();
  log::Capture capture;

  // No claimed subdomain is a successful lookup with an empty result, not an error.
  auto none = client.get_subdomain();
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);

  auto claimed = client.claim_subdomain("mysite");
  ASSERT_TRUE(claimed) << claimed.error().chain();
  // Disk and memory are checked separately, since a claim has to update both.
  EXPECT_EQ(on_disk()->subdomain, claimed->subdomain);
  EXPECT_EQ(client.stored_subdomain(), claimed->subdomain);
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Claimed subdomain: " + claimed->subdomain + " -> " + claimed->url));

  auto domain = client.claim_custom_domain("www.example.org");
  ASSERT_TRUE(domain) << domain.error().chain();
  EXPECT_EQ(on_disk()->custom_domain, "www.example.org");
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog,
                               "Claimed custom domain: www.example.org -> Some(\"" + domain->url.value_or("") + "\")"));

  service_.script("POST", "/api/sync/claim-custom-domain",
                  answer(200, R"({"success":true,"data":{"cname_target":"t.example"}})"));
  auto without_domain = client.claim_custom_domain("other.example");
  ASSERT_TRUE(without_domain);
  EXPECT_EQ(on_disk()->custom_domain, "www.example.org");

  service_.set_custom_domain("shop.example");
  auto looked_up = client.get_custom_domain();
  ASSERT_TRUE(looked_up);
  // Unlike the claim without a domain, a lookup that returns one replaces the stored name.
  EXPECT_EQ(client.stored_custom_domain(), "shop.example");
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Cached custom domain from server: shop.example"));
}

// The upload goes to the address handed out by the batch answer, so the bearer token must not
// travel with it, and the address itself must not appear in a log message.
TEST_F(ApiClientTest, UploadSendsTheBytesWithoutToken) {
  ApiClient client = signed_in_client();
  const std::string content(200000, 'q');
  auto file = dir_.write("site/big.bin", content);
  auto batch = client.batch({BatchOperation::put("0", "/big.bin", static_cast<std::int64_t>(content.size()), sha256_hex(content))});
  ASSERT_TRUE(batch) << batch.error().chain();
  ASSERT_EQ(batch->results.size(), 1u);
  ASSERT_TRUE(batch->results[0].upload_url);
  log::Capture capture;

  // The two hashes have different jobs: the third argument is sent unchanged as the hash header,
  // and the fourth is what the file's bytes are checked against.
  ASSERT_TRUE(client.upload_file(*batch->results[0].upload_url, file, "service-hash", sha256_hex(content)));
  auto uploads = service_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].body, content);
  EXPECT_EQ(uploads[0].sha256_header, "service-hash");
  EXPECT_EQ(uploads[0].content_type, "application/octet-stream");
  auto put = service_.journal().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.header("Authorization"), std::nullopt);
  EXPECT_EQ(put.header("Content-Length"), std::to_string(content.size()));
  for (const auto& event : capture.events()) {
    EXPECT_EQ(event.message.find(*batch->results[0].upload_url), std::string::npos) << event.message;
  }
}

// A file whose hash is not known to hold is checked against it before its
// end is sent: a small one read whole, a large one as it is sent, in many
// reads. What arrives is every byte in order, and only under its own hash.
TEST_F(ApiClientTest, FileHashedAsSentArrivesWholeOnlyUnderItsOwnHash) {
  ApiClient client = signed_in_client();
  struct Case {
    std::string what;
    std::size_t size;
    bool own_hash;
  };
  const Case cases[] = {{"small, own hash", 3000, true},
                        {"small, other hash", 3000, false},
                        {"large, own hash", (4 << 20) + 12345, true},  // the last read short
                        {"large, other hash", (4 << 20) + 12345, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content(c.size, '\0');
    // Bytes vary with their position, so a lost, repeated or swapped block is unlikely to compare
    // equal, as it would with a single repeated character.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto file = dir_.write("site/clip.bin", content);
    const std::string address = service_.url() + "/upload/clip";
    service_.script("PUT", "/upload/clip", answer(200, ""));

    // In the mismatch cases the hash is well formed but belongs to the content without its first
    // byte, so only a comparison with the actual bytes can reject it.
    auto uploaded = client.upload_file(address, file, "h", sha256_hex(c.own_hash ? content : content.substr(1)));
    auto received = service_.journal("PUT", "/upload/clip");
    if (c.own_hash) {
      ASSERT_TRUE(uploaded) << uploaded.error().chain();
      ASSERT_EQ(received.size(), 1u);
      // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of up to 4 MiB, as
      // EXPECT_EQ would.
      EXPECT_TRUE(received[0].body == content);
    } else {
      ASSERT_FALSE(uploaded);
      EXPECT_EQ(uploaded.error().message(), "File " + file.string() + " changed while it was uploaded");
      // Holds for the large file too: with its end held back, the request never becomes complete
      // at the service.
      EXPECT_TRUE(received.empty());
    }
    // Keeps the next case's count of received uploads at one or none.
    service_.clear_journal();
  }
}

TEST_F(ApiClientTest, UploadFailuresKeepTheAddressSecret) {
  ApiClient client = signed_in_client();
  auto file = dir_.write("site/a.txt", "hello");
  const std::string address = service_.url() + "/upload/secret-token";

  service_.script("PUT", "/upload/secret-token", answer(403, "denied"));
  auto refused = client.upload_file(address, file, "h", sha256_hex("hello"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "File upload failed: 403 Forbidden - denied");

  // The redirect must not be followed, as that would send the file to an address the caller never
  // gave. It is reported like any other refusal, and the text after the dash is empty because the
  // answer has no body.
  service_.script("PUT", "/upload/secret-token",
                  Script{.reply = Reply{.status = 307, .headers = {{"Location", service_.url() + "/elsewhere"}}}});
  auto redirected = client.upload_file(address, file, "h", sha256_hex("hello"));
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().message(), "File upload failed: 307 Temporary Redirect - ");
  EXPECT_TRUE(service_.journal("PUT", "/elsewhere").empty());

  // Neither address is an HTTP one, so the upload fails. The whole chain is searched, because an
  // inner cause could quote the address even when the outer message does not.
  for (const std::string bad : {"ftp://127.0.0.1/secret-token", "file:///tmp/secret-token"}) {
    auto sent = client.upload_file(bad, file, "h", sha256_hex("hello"));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().chain().find("secret-token"), std::string::npos) << sent.error().chain();
  }

  // A local path may be named in the error, unlike the upload address.
  auto missing = client.upload_file(address, dir_ / "site/none.txt", "h", sha256_hex("hello"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Failed to read file " + (dir_ / "site/none.txt").string());

  // A name that is not UTF-8 is shown with U+FFFD in its place.
  auto unnamed = client.upload_file(address, dir_ / "site/caf\xE9.txt", "h", sha256_hex("hello"));
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().message(), "Failed to read file " + (dir_ / "site/caf\xEF\xBF\xBD.txt").string());
}

// An empty chunk map is a valid manifest and is logged as 0 chunks. The build request must reach
// the service exactly as json::encode writes it, and the returned job is the text that the log
// line shows.
TEST_F(ApiClientTest, BuildAndChunkManifest) {
  ApiClient client = signed_in_client();
  service_.set_chunk_manifest(R"({"version":2,"buildId":"b1","builtAt":"t","chunks":{}})");
  log::Capture capture;
  auto manifest = client.get_chunk_manifest();
  ASSERT_TRUE(manifest) << manifest.error().chain();
  EXPECT_EQ(manifest->buildId, "b1");
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Fetched chunk manifest with 0 chunks"));

  BuildRequest request;
  request.user_id = user_id_;
  request.root.path = "/";
  auto job = client.trigger_build(request);
  ASSERT_TRUE(job) << job.error().chain();
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Build job enqueued: " + *job));
  ASSERT_EQ(service_.build_requests().size(), 1u);
  EXPECT_EQ(service_.build_requests()[0], json::encode(request));
}

// With the file unwritable, the three calls differ: a lookup still succeeds and only warns, a
// claim returns the error, and a failed logout leaves the client signed in.
TEST_F(ApiClientTest, CredentialFileThatCannotBeWritten) {
  ApiClient client = signed_in_client();
  // A folder in place of the file: saving and deleting it both fail.
  std::filesystem::remove(credentials_path_);
  // The child folder matters, because an empty folder could be removed like a file and logout
  // would then succeed.
  std::filesystem::create_directories(credentials_path_ / "blocker");
  service_.set_subdomain("mysite");
  log::Capture capture;

  auto looked_up = client.get_subdomain();
  ASSERT_TRUE(looked_up) << looked_up.error().chain();
  EXPECT_EQ(*looked_up, "mysite");
  auto warnings = capture.messages(log::Level::Warn, kApiLog);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("Failed to save subdomain to credentials: ")) << warnings[0];
  EXPECT_TRUE(capture.contains(log::Level::Info, kApiLog, "Cached subdomain from server: mysite"));

  auto claimed = client.claim_subdomain("other");
  ASSERT_FALSE(claimed);
  // The claim failed only at saving, so memory already holds the new name although the call
  // returned an error.
  EXPECT_EQ(client.stored_subdomain(), "other");

  auto signed_out = client.logout();
  ASSERT_FALSE(signed_out);
  // The sign-in is dropped from memory only when its file could be deleted; otherwise the client
  // would look signed out while the credentials stayed on disk.
  EXPECT_TRUE(client.is_authenticated());
}

}  // namespace
}  // namespace tavio::api
