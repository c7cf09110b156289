/*
 * Pins down how ChunkManifest and ChunkInfo pass through json::encode and json::decode: the exact
 * text written, a round trip, what reading tolerates and how it fails. Successful reads are
 * compared as values, failed ones by a part of their error message.
 */
#include "schema/chunk_manifest.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

TEST(ChunkManifestJson, WrittenAndReadBack) {
  ChunkManifest manifest{7, "build-1", "2024-05-01T10:00:00Z", {}};
  EXPECT_EQ(json::encode(manifest),
            R"({"version":7,"buildId":"build-1","builtAt":"2024-05-01T10:00:00Z","chunks":{}})");

  manifest.chunks["intro"] = ChunkInfo{"docs/a.md", 0, 12, "# Intro\n\nHi\n"};
  EXPECT_EQ(json::encode(manifest),
            R"({"version":7,"buildId":"build-1","builtAt":"2024-05-01T10:00:00Z",)"
            R"("chunks":{"intro":{"file":"docs/a.md","start":0,"end":12,"content":"# Intro\n\nHi\n"}}})");

  // The start is 2^64 - 1, the largest value the field holds. Two entries in an unordered map have
  // no fixed order in the written text, so from here on the values read back are compared instead.
  manifest.chunks["max"] = ChunkInfo{"b.md", 18446744073709551615u, 3, "x"};  // start past end is kept
  auto read = json::decode<ChunkManifest>(json::encode(manifest));
  ASSERT_TRUE(read) << read.error().chain();
  EXPECT_EQ(*read, manifest);
}

TEST(ChunkManifestJson, ReadingRules) {
  // Unknown members are accepted and not written back; a repeated chunk id
  // keeps the later member.
  auto read = json::decode<ChunkManifest>(R"({"builtAt":"t","extra":[{}],"version":1,"buildId":"b","chunks":{)"
                                          R"("c1":{"file":"a.md","start":1,"end":2,"content":"one","note":null},)"
                                          R"("c1":{"file":"b.md","start":3,"end":4,"content":"two"}}})");
  ASSERT_TRUE(read) << read.error().chain();
  ASSERT_EQ(read->chunks.size(), 1u);
  EXPECT_EQ(read->chunks.at("c1"), (ChunkInfo{"b.md", 3, 4, "two"}));
  // Members come out in the order of json_fields, not in that of the input, where builtAt stood
  // first.
  EXPECT_EQ(
      json::encode(*read),
      R"({"version":1,"buildId":"b","builtAt":"t","chunks":{"c1":{"file":"b.md","start":3,"end":4,"content":"two"}}})");

  // An array is read by position, in the order of json_fields, both for the manifest and for the
  // chunk inside it.
  auto array_form = json::decode<ChunkManifest>(R"([1,"b","t",{"c":["a.md",0,1,"x"]}])");
  ASSERT_TRUE(array_form) << array_form.error().chain();
  EXPECT_EQ(array_form->chunks.at("c"), (ChunkInfo{"a.md", 0, 1, "x"}));
}

TEST(ChunkManifestJson, DecodeFailures) {
  // Wraps one chunk in an otherwise valid manifest, so that a failure comes from the chunk.
  auto manifest_with = [](std::string chunk) {
    return R"({"version":1,"buildId":"b","builtAt":"t","chunks":{"c":)" + chunk + "}}";
  };
  struct Case {
    std::string input;
    const char* message_part;
  };
  // 4294967296 is 2^32, one more than the 32-bit version can hold. A repeated struct member is an
  // error, unlike a repeated chunk id, which is a map key. When several members are missing, the
  // message expected here names version, the first in json_fields.
  const Case cases[] = {
      {R"({"version":1,"buildId":"b","builtAt":"t","chunks":[]})", "a map"},
      {R"({"version":1,"buildId":"b","builtAt":"t","chunks":null})", "a map"},
      {R"({"version":1,"buildId":"b","chunks":{}})", "missing field `builtAt`"},
      {R"({"chunks":{}})", "missing field `version`"},
      {R"({"version":4294967296,"buildId":"b","builtAt":"t","chunks":{}})", "invalid value"},
      {R"({"version":1,"buildId":"b","buildId":"c","builtAt":"t","chunks":{}})", "duplicate field `buildId`"},
      {manifest_with(R"({"file":"a.md","start":0,"end":1})"), "missing field `content`"},
      {manifest_with(R"({"file":"a.md","start":-1,"end":1,"content":"x"})"), "invalid value"},
      {manifest_with(R"({"file":"a.md","start":1.5,"end":2,"content":"x"})"), "invalid type"},
      {manifest_with(R"({"file":"a.md","start":null,"end":2,"content":"x"})"), "invalid type"},
      {manifest_with(R"({"file":"a.md","start":0,"end":1,"end":2,"content":"x"})"), "duplicate field `end`"},
      {manifest_with(R"("text")"), "struct ChunkInfo"},
      {R"(17)", "struct ChunkManifest"},
      {R"({"version":1,"buildId":"b","builtAt":"t","chunks":{}}{})", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto read = json::decode<ChunkManifest>(c.input);
    // A successful read has no error to look into, so the test stops here.
    ASSERT_FALSE(read) << c.input;
    EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
        << c.input << ": " << read.error().message();
  }
}

}  // namespace
}  // namespace tavio
