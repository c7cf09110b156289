/*
 * Checks the JSON text of a ProjectStructure in both directions, comparing written documents as
 * whole strings, so key order and omitted keys count as much as values. Writing is tested on
 * structures built through the setters or by direct assignment. Reading is tested by decoding a
 * text and encoding the result again, which shows what the reader kept, dropped or normalised. A
 * last table holds inputs that must be refused, with a part of the expected message. The tables
 * put at most one entry in each map, so no expected text depends on the iteration order of an
 * unordered map.
 */
#include <gtest/gtest.h>

#include <functional>

#include "json/record.h"
#include "schema/project_structure.h"

namespace tavio {
namespace {

// An absent globalInstructions is left out, while the empty maps and the empty list are still
// written. The reader needs this: a document without `ignorePatterns` or `version` is refused in
// DecodeFailures.
TEST(ProjectStructureJson, DefaultDocument) {
  EXPECT_EQ(json::encode(ProjectStructure{}), R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]})");
}

TEST(ProjectStructureJson, WrittenForms) {
  struct Case {
    const char* name;
    // Applied to a default structure, so anything the edit leaves alone appears in the expected
    // text with its default, such as version 1.
    std::function<void(ProjectStructure&)> edit;
    const char* json;
  };
  const Case cases[] = {
      {"global instructions after version",
       [](auto& s) {
         // Keys come out in a fixed order: globalInstructions stands between version and folders.
         s.version = 7;
         s.globalInstructions = "Be \"brief\"";
         s.ignorePatterns = {"*.tmp", "drafts/*"};
       },
       R"({"version":7,"globalInstructions":"Be \"brief\"","folders":{},"files":{},"ignorePatterns":["*.tmp","drafts/*"]})"},
      {"unignore leaves instructions only",
       [](auto& s) {
         // The entry goes from notes alone, to notes with ignore true, and back to notes alone.
         // The last step must clear the flag to absent; storing false would add "ignore":false to
         // the text.
         s.set_file_instructions("a.md", "notes");
         s.set_file_ignored("a.md", true);
         s.set_file_ignored("a.md", false);
       },
       R"({"version":1,"folders":{},"files":{"/a.md":{"instructions":"notes"}},"ignorePatterns":[]})"},
      {"cleared instructions leave the ignore flag",
       [](auto& s) {
         // The reverse of the case above: an empty string clears the instructions, and the entry
         // stays because its ignore flag is true.
         s.set_file_ignored("a.md", true);
         s.set_file_instructions("a.md", "notes");
         s.set_file_instructions("a.md", "");
       },
       R"({"version":1,"folders":{},"files":{"/a.md":{"ignore":true}},"ignorePatterns":[]})"},
      {"instructions before ignore",
       [](auto& s) {
         // Assigned directly because set_file_ignored(path, false) clears the flag instead of
         // storing false. The key therefore needs its leading slash written by hand.
         s.files["/a.md"] = FileConfig{"x", false};
       },
       R"({"version":1,"folders":{},"files":{"/a.md":{"instructions":"x","ignore":false}},"ignorePatterns":[]})"},
      {"entries without values",
       [](auto& s) {
         // Entries holding no value are written as {} and not dropped by the encoder. Removing
         // bare entries is the work of the setters, which this case goes around.
         s.files["/a.md"] = FileConfig{};
         s.folders["/docs"] = FolderConfig{};
       },
       R"({"version":1,"folders":{"/docs":{}},"files":{"/a.md":{}},"ignorePatterns":[]})"},
      {"folder instructions", [](auto& s) { s.set_folder_instructions("docs", "Guides"); },
       R"({"version":1,"folders":{"/docs":{"instructions":"Guides"}},"files":{},"ignorePatterns":[]})"},
  };
  for (const auto& c : cases) {
    ProjectStructure s;
    c.edit(s);
    EXPECT_EQ(json::encode(s), c.json) << c.name;
  }
}

// Each input must decode, and the decoded structure must encode to the second text. The two texts
// differ wherever reading normalises: nulls, repeated map keys, unknown keys, free key order and
// the array form.
TEST(ProjectStructureJson, ReadAndWrittenAgain) {
  struct Case {
    const char* input;
    const char* written;
  };
  // Version 4294967295 is the largest 32-bit unsigned value and must survive; one more is refused
  // in DecodeFailures. In the array form, position replaces the key: version, globalInstructions,
  // folders, files, ignorePatterns. Inside it, ["i"] is a folder's instructions, and [null,true]
  // is a file without instructions that is ignored.
  const Case cases[] = {
      // "ignore": false survives.
      {R"({"version":3,"folders":{},"files":{"/a.md":{"ignore":false}},"ignorePatterns":[]})",
       R"({"version":3,"folders":{},"files":{"/a.md":{"ignore":false}},"ignorePatterns":[]})"},
      // Null values read as absent and are left out.
      {R"({"version":0,"globalInstructions":null,"folders":{"/d":{"instructions":null}},)"
       R"("files":{"/a.md":{"instructions":null,"ignore":null}},"ignorePatterns":[]})",
       R"({"version":0,"folders":{"/d":{}},"files":{"/a.md":{}},"ignorePatterns":[]})"},
      // A map member given twice keeps its last value.
      {R"({"version":1,"folders":{"/d":{"instructions":"one"},"/d":{"instructions":"two"}},)"
       R"("files":{},"ignorePatterns":[]})",
       R"({"version":1,"folders":{"/d":{"instructions":"two"}},"files":{},"ignorePatterns":[]})"},
      // Unknown keys are skipped at every level; key order is free.
      {R"( {"ignorePatterns":["x"],"extra":{"deep":[1,{"a":null}]},"files":{"/a.md":{"ignore":true,"why":1}},)"
       R"("folders":{"/d":{"other":"y"}},"version":4294967295} )",
       R"({"version":4294967295,"folders":{"/d":{}},"files":{"/a.md":{"ignore":true}},"ignorePatterns":["x"]})"},
      // The array form of each record.
      {R"([2,"g",{"/d":["i"]},{"/a.md":[null,true]},[]])",
       R"({"version":2,"globalInstructions":"g","folders":{"/d":{"instructions":"i"}},)"
       R"("files":{"/a.md":{"ignore":true}},"ignorePatterns":[]})"},
  };
  for (const auto& c : cases) {
    auto s = json::decode<ProjectStructure>(c.input);
    // Fatal, because the next line dereferences the result; a failed decode ends the test here
    // with the whole error chain.
    ASSERT_TRUE(s) << c.input << ": " << s.error().chain();
    EXPECT_EQ(json::encode(*s), c.written) << c.input;
  }
}

// A record refuses a repeated field even when the first value was null, unlike a map, where the
// last of two equal keys wins. A null is accepted for the optional values but not for folders,
// files or ignorePatterns. An array must hold every element, so a null has to stand in for an
// absent value: ["x"] is too short for a FileConfig, which has two.
TEST(ProjectStructureJson, DecodeFailures) {
  struct Case {
    const char* input;
    // Only a part of the message is compared, so other text around it does not matter.
    const char* message_part;
  };
  const Case cases[] = {
      {R"({"version":1,"folders":{},"files":{}})", "missing field `ignorePatterns`"},
      {R"({"folders":{},"files":{},"ignorePatterns":[]})", "missing field `version`"},
      {R"({"version":1,"version":2,"folders":{},"files":{},"ignorePatterns":[]})", "duplicate field `version`"},
      {R"({"version":1,"folders":{},"files":{"/a":{"ignore":true,"ignore":false}},"ignorePatterns":[]})",
       "duplicate field `ignore`"},
      {R"({"version":1,"folders":{"/d":{"instructions":null,"instructions":"x"}},"files":{},"ignorePatterns":[]})",
       "duplicate field `instructions`"},
      {R"({"version":-1,"folders":{},"files":{},"ignorePatterns":[]})", "invalid value"},
      {R"({"version":4294967296,"folders":{},"files":{},"ignorePatterns":[]})", "invalid value"},
      {R"({"version":1.5,"folders":{},"files":{},"ignorePatterns":[]})", "invalid type"},
      {R"({"version":1,"folders":null,"files":{},"ignorePatterns":[]})", "invalid type"},
      {R"({"version":1,"folders":{},"files":{},"ignorePatterns":null})", "invalid type"},
      {R"({"version":1,"folders":{},"files":{},"ignorePatterns":[1]})", "invalid type"},
      {R"({"version":1,"folders":{},"files":{"/a":{"ignore":"yes"}},"ignorePatterns":[]})", "invalid type"},
      {R"("document")", "struct ProjectStructure"},
      {R"([1,null,{},{}])", "struct ProjectStructure with 5 elements"},
      {R"([1,null,{"/d":[]},{},[]])", "struct FolderConfig with 1 element"},
      {R"([1,null,{},{"/a":["x"]},[]])", "struct FileConfig with 2 elements"},
      {R"({"version":1,"folders":{},"files":{},"ignorePatterns":[]} x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto s = json::decode<ProjectStructure>(c.input);
    // Fatal, since error() may be read only when the decode failed.
    ASSERT_FALSE(s) << c.input;
    EXPECT_NE(s.error().message().find(c.message_part), std::string::npos) << c.input << ": " << s.error().message();
  }
}

}  // namespace
}  // namespace tavio
