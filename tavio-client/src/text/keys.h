#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File keys: the path relative to the bound folder with "/" as separator,
// no leading "/", fully lower-cased (Unicode full mappings, final sigma).
namespace tavio {

std::string normalize_path_key(std::string_view path);

// Full Unicode lower-casing in the root locale: full mappings and the
// Final_Sigma context. Input is valid UTF-8.
std::string lower_case(std::string_view utf8);

// Key of a path that is already relative to the bound folder; bytes that are
// not valid UTF-8 become U+FFFD first.
std::string path_key(const std::filesystem::path& relative);

// "/" followed by the key: the form the service uses.
std::string remote_path(std::string_view path);

// True for the extensions "txt" and "md", ignoring ASCII case.
bool is_text_source(const std::filesystem::path& path);

}  // namespace tavio
