/*
 * Writes a project structure key by key in a fixed order, with its folder and file maps nested
 * inside, so that an unset value appears as null instead of being left out.
 */
#include "core/reply_types.h"

namespace tavio::app {

void ReplyForm<ProjectStructure>::write(json::Writer& w, const ProjectStructure& structure) {
  using Optional = json::Codec<std::optional<std::string>>;
  w.begin_object();
  w.key("version");
  w.integer(structure.version);
  w.key("globalInstructions");
  Optional::write(w, structure.globalInstructions);
  w.key("folders");
  w.begin_object();
  for (const auto& [key, folder] : structure.folders) {
    // The map's own key becomes the JSON key; an empty map still leaves {}.
    w.key(key);
    w.begin_object();
    w.key("instructions");
    Optional::write(w, folder.instructions);
    w.end_object();
  }
  w.end_object();
  w.key("files");
  w.begin_object();
  for (const auto& [key, file] : structure.files) {
    w.key(key);
    w.begin_object();
    w.key("instructions");
    Optional::write(w, file.instructions);
    w.key("ignore");
    // Null when unset, otherwise true or false.
    json::Codec<std::optional<bool>>::write(w, file.ignore);
    w.end_object();
  }
  w.end_object();
  w.key("ignorePatterns");
  json::Codec<std::vector<std::string>>::write(w, structure.ignorePatterns);
  w.end_object();
}

}  // namespace tavio::app
