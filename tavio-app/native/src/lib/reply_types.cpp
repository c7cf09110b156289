/*
 * Turns the reply records into JSON objects by streaming them into a shared writer. Each
 * write_json overload opens an object, passes its fields to member in the order they shall appear,
 * and closes it; the calls must stay balanced, as the same writer may be inside an enclosing
 * array.
 */
#include "lib/reply_types.h"

#include "lib/reply.h"

namespace tavio::app {
namespace {

template <class T>
void member(json::Writer& w, std::string_view key, const T& value) {
  w.key(key);
  // The type of the value picks the overload. For plain types such as bool, one from this
  // namespace is found only if declared above this template, so the include of lib/reply.h must
  // precede it.
  write_json(w, value);
}

}  // namespace

void write_json(json::Writer& w, const UserInfo& value) {
  w.begin_object();
  member(w, "email", value.email);
  member(w, "user_id", value.user_id);
  w.end_object();
}

void write_json(json::Writer& w, const SyncStatus& value) {
  w.begin_object();
  member(w, "is_syncing", value.is_syncing);
  member(w, "is_watching", value.is_watching);
  member(w, "pending_files", value.pending_files);
  member(w, "synced_files", value.synced_files);
  member(w, "last_sync", value.last_sync);
  member(w, "folder_path", value.folder_path);
  w.end_object();
}

void write_json(json::Writer& w, const LocalManifestEntry& value) {
  w.begin_object();
  member(w, "path", value.path);
  member(w, "size", value.size);
  member(w, "hash", value.hash);
  member(w, "uploaded_at", value.uploaded_at);
  member(w, "status", value.status);
  w.end_object();
}

void write_json(json::Writer& w, const ReverseMapApplyResult& value) {
  w.begin_object();
  member(w, "success", value.success);
  // This key is camelCase, unlike the field's name.
  member(w, "filesUpdated", value.files_updated);
  member(w, "errors", value.errors);
  w.end_object();
}

void write_json(json::Writer& w, const ForceRebuildResult& value) {
  w.begin_object();
  member(w, "deleted_craft_pages", value.deleted_craft_pages);
  member(w, "deleted_site_pages", value.deleted_site_pages);
  member(w, "deleted_components", value.deleted_components);
  member(w, "deleted_baseline", value.deleted_baseline);
  member(w, "job_id", value.job_id);
  w.end_object();
}

}  // namespace tavio::app
