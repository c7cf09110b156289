/*
 * Implements the shared state that the routes work on: accounts, tokens, ids, sites and uploads,
 * plus the wrappers that turn a route into a handler. Access to a site ends in site_at(), which
 * makes a missing one; once note_changes() has run, the ids reached on the way are collected for a
 * store. The State members expect the caller to hold the mutex, while authorised() takes it
 * itself.
 */
#include "fake_service/state.h"

#include <fmt/format.h>

#include "base/sha256.h"
#include "fake_service/answers.h"

namespace tavio::testing::fake {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string State::new_id(std::string_view prefix) {
  // One counter serves all prefixes: on a new state, an account and then its tokens get user-1,
  // access-2 and refresh-3.
  return std::string(prefix) + "-" + std::to_string(next_id++);
}

std::string State::add_account(std::string_view email, std::string_view password) {
  const std::string key(email);
  // For a known e-mail only the password changes; the user id and site stay.
  if (!accounts.contains(key)) {
    std::string user_id = new_id("user");
    Site& site = site_at(user_id);
    if (first_user_id.empty()) {
      first_user_id = user_id;
      // The first account takes over what was seeded under "". Extracting that entry leaves the
      // reference to the new site valid, as map nodes do not move. The empty id is noted too,
      // because its site is now gone.
      if (auto seeded = sites.extract(""); !seeded.empty()) {
        site = std::move(seeded.mapped());
        if (notes_changes) reached_sites.insert("");
      }
    }
    accounts[key].user_id = user_id;
  }
  accounts[key].password = password;
  return accounts.at(key).user_id;
}

Site& State::site_at(const std::string& user_id) {
  auto [site, added] = sites.try_emplace(user_id);
  // note_changes() on the state covers the sites that exist at that moment, so one made later has
  // to be switched on here.
  if (added && notes_changes) {
    site->second.note_changes();
    reached_sites.insert(user_id);
  }
  return site->second;
}

Site& State::site_of(const std::string& user_id) { return user_id.empty() ? seeded_site() : reach(user_id); }

// Before any account exists first_user_id is empty, so this reaches the site under ""; afterwards
// the same call gives the first account's.
Site& State::seeded_site() { return reach(first_user_id); }

Keyed<File>& State::files_of(const std::string& user_id) {
  const std::string& owner = user_id.empty() ? first_user_id : user_id;
  if (notes_changes) reached_files.insert(owner);
  // Calls site_at() rather than reach(), which would put the whole site up for comparison.
  return site_at(owner).files;
}

Site& State::reach(const std::string& user_id) {
  if (notes_changes) reached_sites.insert(user_id);
  return site_at(user_id);
}

void State::note_changes() {
  notes_changes = true;
  note_keyed_fields(*this);
  for (auto& [user_id, site] : sites) site.note_changes();
}

void Site::note_changes() {
  // The files are not in the site's field table, so they are switched on separately.
  files.note_changes();
  note_keyed_fields(*this);
}

// The upload ids are not kept, so they do not come from next_id: an
// address given before a restart never names an upload given after it.
std::string State::issue_upload(std::string_view user_id, std::string_view path, std::string_view hash) {
  // Two 64-bit draws, each padded to 16 hex digits, give ids of one fixed length.
  const std::string upload_id = fmt::format("upload-{:016x}{:016x}", upload_ids(), upload_ids());
  pending_uploads[upload_id] = {std::string(user_id), std::string(path), std::string(hash)};
  return upload_id;
}

void store_file(Keyed<File>& files, std::string_view path, std::string_view content, std::string_view content_type) {
  // Replaces an entry at the same path with a new buffer instead of writing into the old one.
  files[std::string(path)] = {.content = std::make_shared<const std::string>(content),
                              .sha256 = sha256_hex(content),
                              .content_type = std::string(content_type),
                              .uploaded_at = unix_now()};
}

StoredFile File::copy() const {
  return {.content = *content, .sha256 = sha256, .content_type = content_type, .uploaded_at = uploaded_at};
}

ReceivedUpload Upload::copy() const {
  return {.path = path, .body = *body, .sha256_header = sha256_header, .content_type = content_type};
}

Tokens State::issue_tokens(std::string_view email) {
  Tokens tokens{.access_token = new_id("access"), .refresh_token = new_id("refresh")};
  access_tokens[tokens.access_token] = {std::string(email), unix_now() + access_lifetime.count()};
  refresh_tokens[tokens.refresh_token] = {std::string(email)};
  return tokens;
}

std::optional<std::string> State::account_of(std::string_view access_token) const {
  auto found = access_tokens.find(std::string(access_token));
  // A token ends at its expiry second: issued at 1000 with a lifetime of 3600, it works at 4599
  // and is refused at 4600.
  if (found == access_tokens.end() || found->second.expires_at <= unix_now()) return std::nullopt;
  return found->second.email;
}

Handler on_state(State& state, StateRoute route) {
  return [&state, route](const Call& call) { return route(state, call); };
}

Handler authorised(State& state, AccountRoute route) {
  return [&state, route](const Call& call) {
    auto token = call.bearer_token();
    Caller caller;
    {
      // The inner block releases the lock before the route is called, since account routes lock
      // the same mutex themselves. The user id is copied into the caller, so it stays usable after
      // that.
      MutexLock lock(state.mutex);
      auto email = token ? state.account_of(*token) : std::nullopt;
      if (!email) return failure(401, "unauthorized", "Missing, invalid or expired access token");
      caller = {state.accounts.at(*email).user_id};
    }
    return route(state, caller, call);
  };
}

}  // namespace tavio::testing::fake
