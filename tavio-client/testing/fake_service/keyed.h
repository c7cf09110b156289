#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/record.h"

namespace tavio::testing::fake {

// Entries by key that can be read as a std::map but changed only through the
// members below, each of which notes the keys it changes once noting is on:
// a store of the state then writes just those entries.
template <class V>
class Keyed {
 public:
  using Map = std::map<std::string, V>;
  using const_iterator = typename Map::const_iterator;

  const Map& all() const { return entries_; }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator find(const std::string& key) const { return entries_.find(key); }
  const_iterator upper_bound(const std::string& key) const { return entries_.upper_bound(key); }
  bool contains(const std::string& key) const { return entries_.contains(key); }
  const V& at(const std::string& key) const { return entries_.at(key); }
  std::size_t size() const { return entries_.size(); }

  V& operator[](const std::string& key) {
    note(key);
    return entries_[key];
  }
  std::size_t erase(const std::string& key) {
    note(key);
    return entries_.erase(key);
  }
  void erase(const_iterator entry) {
    note(entry->first);
    entries_.erase(entry);
  }
  void clear() {
    for (const auto& [key, value] : entries_) note(key);
    entries_.clear();
  }
  Keyed& operator=(Map entries) {
    clear();
    for (const auto& [key, value] : entries) note(key);
    entries_ = std::move(entries);
    return *this;
  }
  // Calls `change` on every entry.
  template <class Change>
  void change_each(Change change) {
    for (auto& [key, value] : entries_) {
      note(key);
      change(value);
    }
  }

  // From now on changes are noted.
  void note_changes() { noting_ = true; }
  // The keys changed since the last take, each entry now held or gone.
  const std::set<std::string>& changes() const { return changed_; }
  std::set<std::string> take_changes() { return std::exchange(changed_, {}); }

 private:
  void note(const std::string& key) {
    if (noting_) changed_.insert(key);
  }

  Map entries_;
  bool noting_ = false;
  std::set<std::string> changed_;
};

template <class T>
inline constexpr bool is_keyed_v = false;
template <class V>
inline constexpr bool is_keyed_v<Keyed<V>> = true;

// Calls `visit` with each field of the record's field table.
template <class T, class Visit>
void for_each_field(Visit visit) {
  std::apply([&visit](const auto&... field) { (visit(field), ...); }, T::json_fields());
}

// Turns noting on for every Keyed field in the record's field table.
template <class T>
void note_keyed_fields(T& record) {
  for_each_field<T>([&record](const auto& field) {
    if constexpr (is_keyed_v<std::remove_cvref_t<decltype(record.*field.member)>>) (record.*field.member).note_changes();
  });
}

}  // namespace tavio::testing::fake

namespace tavio::json {

// As the map it holds.
template <class V>
struct Codec<testing::fake::Keyed<V>> {
  using Map = typename testing::fake::Keyed<V>::Map;
  static bool read(Reader& r, testing::fake::Keyed<V>& out) {
    Map entries;
    if (!Codec<Map>::read(r, entries)) return false;
    out = std::move(entries);
    return true;
  }
  static void write(Writer& w, const testing::fake::Keyed<V>& keyed) { Codec<Map>::write(w, keyed.all()); }
};

}  // namespace tavio::json
