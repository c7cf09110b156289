// The state-seeding and state-reading members of FakeService.
#include <algorithm>

#include "fake_service/impl.h"

namespace tavio::testing {

namespace {

// Reduces stored documents to path and text, dropping the time saved with each. The caller must
// hold the state's mutex, as the map is read in place.
std::map<std::string, std::string> contents(const fake::Keyed<fake::Document>& documents) {
  std::map<std::string, std::string> found;
  for (const auto& [path, document] : documents) found.emplace(path, document.content);
  return found;
}

}  // namespace

std::string FakeService::add_account(std::string_view email, std::string_view password) {
  std::string user_id;
  {
    MutexLock lock(impl_->state.mutex);
    user_id = impl_->state.add_account(email, password);
  }
  // Runs after the inner block has released the mutex, so this thread does not hold it while
  // persisting.
  impl_->persist();
  return user_id;
}

Tokens FakeService::issue_tokens(std::string_view email) {
  auto& state = impl_->state;
  MutexLock lock(state.mutex);
  // An unknown email gets an account with a fixed password first, so a test need not call
  // add_account(). The check, the adding and the issuing share one lock, so no other thread can
  // add the same account in between.
  if (!state.accounts.contains(std::string(email))) state.add_account(email, "password123");
  return state.issue_tokens(email);
}

void FakeService::set_access_token_lifetime(std::chrono::seconds lifetime) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.access_lifetime = lifetime;
}

void FakeService::expire_access_tokens() {
  MutexLock lock(impl_->state.mutex);
  // The grants stay in place and only their expiry moves back to 0, so a token issued after this
  // call is not affected.
  impl_->state.access_tokens.change_each([](fake::AccessGrant& grant) { grant.expires_at = 0; });
}

void FakeService::expire_refresh_tokens() {
  MutexLock lock(impl_->state.mutex);
  // Refresh grants are marked by a flag, where access grants have their expiry time changed.
  impl_->state.refresh_tokens.change_each([](fake::RefreshGrant& grant) { grant.expired = true; });
}

bool FakeService::is_valid_access_token(std::string_view token) const {
  MutexLock lock(impl_->state.mutex);
  // A token counts as valid exactly when account_of() finds an account for it.
  return impl_->state.account_of(token).has_value();
}

void FakeService::put_file(std::string_view path, std::string_view content) {
  MutexLock lock(impl_->state.mutex);
  // Goes into the same collection that file() and files() read, so a file put here can be read
  // back through them.
  fake::store_file(impl_->state.files_of(""), path, content, "application/octet-stream");
}

std::optional<StoredFile> FakeService::file(std::string_view path) const {
  MutexLock lock(impl_->state.mutex);
  const auto& files = impl_->state.files_of("");
  auto found = files.find(std::string(path));
  if (found == files.end()) return std::nullopt;
  // The copy is made while the mutex is still held, so the caller never reads a record that
  // another thread is changing.
  return found->second.copy();
}

std::map<std::string, StoredFile> FakeService::files() const {
  MutexLock lock(impl_->state.mutex);
  std::map<std::string, StoredFile> files;
  // The end hint makes each insertion cheap when paths arrive in ascending order; in another order
  // it costs time but the result is the same.
  for (const auto& [path, file] : impl_->state.files_of("")) files.emplace_hint(files.end(), path, file.copy());
  return files;
}

std::string FakeService::upload_address(std::string_view path, std::string_view sha256) {
  auto& state = impl_->state;
  MutexLock lock(state.mutex);
  // Calls issue_upload() anew each time, even for a path and hash given before. The base address
  // is read under the same lock.
  return state.base_url + std::string(fake::kUploadPrefix) + state.issue_upload("", path, sha256);
}

std::vector<ReceivedUpload> FakeService::uploads() const {
  MutexLock lock(impl_->state.mutex);
  std::vector<ReceivedUpload> uploads;
  uploads.reserve(impl_->state.uploads.size());
  for (const fake::Upload& upload : impl_->state.uploads) uploads.push_back(upload.copy());
  return uploads;
}

void FakeService::set_manifest_page_size(std::size_t entries) {
  // A page size of 0 would never move the cursor on.
  MutexLock lock(impl_->state.mutex);
  // So 0 is stored as 1, and 1 or more is stored unchanged.
  impl_->state.manifest_page_size = std::max<std::size_t>(entries, 1);
}

void FakeService::set_project_structure(std::string_view structure_json, std::int64_t version) {
  MutexLock lock(impl_->state.mutex);
  // The time is scaled by 1000 here, while the page and component setters store unix_now() as it
  // is: 1700000000 becomes 1700000000000. Don't compare the two without converting.
  impl_->state.seeded_site().structure = ServerStructure{std::string(structure_json), version, fake::unix_now() * 1000};
}

ServerStructure FakeService::project_structure() const {
  MutexLock lock(impl_->state.mutex);
  // With no structure set, the caller gets a default ServerStructure and can't tell it from a
  // default one that was set.
  return impl_->state.seeded_site().structure.value_or(ServerStructure{});
}

void FakeService::set_chunk_manifest(std::string_view manifest_json) {
  MutexLock lock(impl_->state.mutex);
  // Kept as text without parsing, so malformed JSON raises no error at this point.
  impl_->state.seeded_site().chunk_manifest_json = manifest_json;
}

void FakeService::set_html_page(std::string_view path, std::string_view html) {
  MutexLock lock(impl_->state.mutex);
  // Replaces the whole document at that path, its time included, or adds one when the path is new.
  impl_->state.seeded_site().html_pages[std::string(path)] = {std::string(html), fake::unix_now()};
}

std::map<std::string, std::string> FakeService::html_pages() const {
  MutexLock lock(impl_->state.mutex);
  return contents(impl_->state.seeded_site().html_pages);
}

void FakeService::set_site_page(std::string_view path, std::string_view html) {
  MutexLock lock(impl_->state.mutex);
  // The route for site pages looks in this collection, not in html_pages, and drops the leading
  // slash first. A page meant for it is therefore keyed "blog/index.html", not "/blog/index.html".
  impl_->state.seeded_site().site_pages[std::string(path)] = {std::string(html), fake::unix_now()};
}

std::map<std::string, std::string> FakeService::site_pages() const {
  MutexLock lock(impl_->state.mutex);
  return contents(impl_->state.seeded_site().site_pages);
}

void FakeService::set_component(std::string_view path, std::string_view content) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.seeded_site().components[std::string(path)] = {std::string(content), fake::unix_now()};
}

std::map<std::string, std::string> FakeService::components() const {
  MutexLock lock(impl_->state.mutex);
  return contents(impl_->state.seeded_site().components);
}

void FakeService::set_craft_config(std::string_view content) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.seeded_site().craft_config = content;
}

void FakeService::set_baseline_file_count(std::uint64_t count) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.seeded_site().baseline_files = count;
}

void FakeService::set_subdomain(std::optional<std::string> subdomain) {
  MutexLock lock(impl_->state.mutex);
  // Passing no value clears a subdomain set earlier; set_custom_domain() works the same way.
  impl_->state.seeded_site().subdomain = std::move(subdomain);
}

std::optional<std::string> FakeService::subdomain() const {
  MutexLock lock(impl_->state.mutex);
  return impl_->state.seeded_site().subdomain;
}

void FakeService::set_subscription_tier(std::string_view tier) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.subscription_tier = tier;
}

void FakeService::set_custom_domain(std::optional<std::string> domain) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.seeded_site().custom_domain = std::move(domain);
}

std::optional<std::string> FakeService::custom_domain() const {
  MutexLock lock(impl_->state.mutex);
  return impl_->state.seeded_site().custom_domain;
}

void FakeService::set_reverse_map_answer(std::string_view data_json) {
  MutexLock lock(impl_->state.mutex);
  // Stored unparsed, like the chunk manifest, so a test can supply any text as the answer.
  impl_->state.seeded_site().reverse_map_json = data_json;
}

void FakeService::set_render_builds(bool render) {
  MutexLock lock(impl_->state.mutex);
  impl_->state.render_builds = render;
}

std::vector<std::string> FakeService::build_requests() const {
  MutexLock lock(impl_->state.mutex);
  // Returns a copy taken under the lock; builds requested later do not show up in it.
  return impl_->state.seeded_site().build_requests;
}

}  // namespace tavio::testing
