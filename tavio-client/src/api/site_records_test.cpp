/*
 * Pins down how the API records are read from and written to JSON. The decode tables pair a JSON
 * text with "ok" or with the error it must give, sometimes just the start of that error, and run
 * through expect_outcomes for one record type at a time. The writer checks compare the encoded
 * text exactly, so key order, nulls and left-out keys are all part of what is tested. A record can
 * arrive as an object or as an array of its fields in declared order, and the tables cover both
 * forms.
 */
#include <gtest/gtest.h>

#include "api/build_records.h"
#include "api/content_records.h"
#include "api/domain_records.h"
#include "api/source_records.h"
#include "record_test_support.h"

namespace tavio::api {
namespace {

TEST(DomainRecords, DecodeTables) {
  // In object form a missing subdomain and a null one both decode. In array form the length
  // counts: one null is too short for two elements, two nulls are enough.
  expect_outcomes<SubdomainResponse>({
      {R"({})", "ok"},
      {R"({"subdomain":null})", "ok"},
      {R"([null])", "invalid length 1, expected struct SubdomainResponse with 2 elements"},
      {R"([null,null])", "ok"},
  });
  // Both fields are required strings, so null is refused and not read as an empty text.
  expect_outcomes<SubdomainClaimResponse>({
      {R"({"subdomain":"s"})", "missing field `url`"},
      {R"({"subdomain":null,"url":"u"})", "invalid type: null, expected a string"},
  });
  // The first three fields are optional and the last is required. An array that stops early is
  // therefore reported at index 3, where cname_target should be: even an empty array gives length
  // 3.
  expect_outcomes<CustomDomainInfo>({
      {R"({"cname_target":"t"})", "ok"},
      {R"({"domain":"d","status":"s","url":"u"})", "missing field `cname_target`"},
      // The array ends before the required last element, whatever its length.
      {R"(["d"])", "invalid length 3, expected struct CustomDomainInfo with 4 elements"},
      {R"([])", "invalid length 3, expected struct CustomDomainInfo with 4 elements"},
      {R"([null,null,null])", "invalid length 3, expected struct CustomDomainInfo with 4 elements"},
      {R"([null,null,null,"t"])", "ok"},
  });
  // The same layout as CustomDomainInfo, with the required field last: two elements given, yet the
  // error again says length 3.
  expect_outcomes<CustomDomainResponse>({
      {R"({"domain":"d"})", "missing field `cname_target`"},
      {R"(["d","s"])", "invalid length 3, expected struct CustomDomainResponse with 4 elements"},
  });
}

TEST(DomainRecords, Writers) {
  // An empty name is written as it is; the record itself does no validation.
  EXPECT_EQ(json::encode(ClaimSubdomainRequest{""}), R"({"subdomain":""})");
  EXPECT_EQ(json::encode(ClaimCustomDomainRequest{"www.example.org"}), R"({"domain":"www.example.org"})");
  // Empty optionals are written as null here and keep their keys, unlike expectedHash in
  // WriteSourceRequest, which disappears.
  EXPECT_EQ(json::encode(CustomDomainInfo{std::nullopt, std::nullopt, std::nullopt, "t.example"}),
            R"({"domain":null,"status":null,"url":null,"cname_target":"t.example"})");
  EXPECT_EQ(json::encode(CustomDomainInfo{"d", "pending", "https://d", "t"}),
            R"({"domain":"d","status":"pending","url":"https://d","cname_target":"t"})");
}

TEST(BuildRecords, DecodeTables) {
  // An empty job_id is still a string and decodes; a number is not converted to one.
  expect_outcomes<ArchitectTriggerResponse>({
      {R"({"job_id":""})", "ok"},
      {R"({"job_id":12})", "invalid type: integer `12`, expected a string"},
      {R"({})", "missing field `job_id`"},
  });
  // The counts are signed, so -1 decodes. build_id and built_at may be absent, null or cut off the
  // end of an array, which is why three of five elements suffice and two do not. A repeated key is
  // an error even if its first value was null. With several fields missing, the first declared one
  // is named.
  expect_outcomes<PublishResponse>({
      {R"({"published_at":"t","files_published":-1,"files_deleted":0})", "ok"},
      {R"({"published_at":"t","files_published":1,"files_deleted":0,"build_id":null,"built_at":null})", "ok"},
      {R"({"files_published":1})", "missing field `published_at`"},
      {R"({"published_at":"t","files_published":1,"build_id":null,"build_id":"b"})", "duplicate field `build_id`"},
      {R"(["t",1,2])", "ok"},
      {R"(["t",1])", "invalid length 2, expected struct PublishResponse with 5 elements"},
      {R"({"published_at":5,"files_published":1,"files_deleted":0})", "invalid type: integer `5`, expected a string"},
  });
}

TEST(ContentRecords, DecodeTables) {
  // One bad entry fails the whole list: the first file here is valid, but the text in the second
  // one's modifiedAt is refused where a number is expected.
  expect_outcomes<ComponentsResponse>({
      {R"({"files":[]})", "ok"},
      {R"({})", "missing field `files`"},
      {R"({"files":{}})", "invalid type: map, expected a sequence"},
      {R"({"files":[{"path":"a","size":1},{"path":"b","size":2,"modifiedAt":"2024-01-01"}]})",
       "invalid type: string \"2024-01-01\""},
  });
  // The key modified_at is unknown and skipped, so the first case passes whatever its value. The
  // array form needs all three elements, with null for an absent time. The last number is one
  // above the largest signed 64-bit value, 9223372036854775807.
  expect_outcomes<ComponentEntry>({
      {R"({"path":"a","size":-4,"modified_at":5})", "ok"},
      {R"(["a",1])", "invalid length 2, expected struct ComponentEntry with 3 elements"},
      {R"(["a",1,null])", "ok"},
      {R"({"path":"a","size":1,"modifiedAt":9223372036854775808})", "invalid value: integer `9223372036854775808`"},
  });
  // Fractions are refused for size, not rounded.
  expect_outcomes<CraftPageEntry>({
      {R"({"path":"a","size":12.5})", "invalid type: floating point `12.5`"},
      {R"({})", "missing field `path`"},
      {R"(["a",1])", "invalid length 2, expected struct CraftPageEntry with 3 elements"},
  });
  // A null list is an error and does not count as an empty one.
  expect_outcomes<CraftPagesResponse>({{R"({"files":null})", "invalid type: null, expected a sequence"}});
  // Empty content is a valid answer, distinct from null, so an empty component can be fetched.
  expect_outcomes<ComponentContentResponse>({{R"({"content":""})", "ok"}, {R"({"content":null})", "invalid type: null"}});
  expect_outcomes<CraftConfigResponse>({{R"({"content":null})", "invalid type: null"}, {R"([])", "invalid length 0, expected struct CraftConfigResponse with 1 element"}});
  expect_outcomes<HtmlPageContentResponse>({{R"({"html":""})", "ok"}, {R"({})", "missing field `html`"}});
  expect_outcomes<SitePageContentResponse>({{R"([])", "invalid length 0, expected struct SitePageContentResponse with 1 element"}});
  // The value false decodes like true; the table checks the shape of the answer, not whether the
  // save took place.
  expect_outcomes<SaveResponse>({{R"({"path":"p","saved":false})", "ok"}, {R"({"path":"p"})", "missing field `saved`"},
                                 {R"({"path":"p","saved":"yes"})", "invalid type: string \"yes\", expected a boolean"}});

  // An "ok" outcome cannot show that the misspelt key was dropped, so the decoded field is checked
  // to be empty as well.
  auto entry = json::decode<ComponentEntry>(R"({"path":"a","size":1,"modified_at":5})");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->modifiedAt, std::nullopt);
  // The quote and the line break are escaped in the output, while <, > and / are written as they
  // are.
  EXPECT_EQ(json::encode(SavePageRequest{"a\"b", "<p>\n</p>"}), R"({"path":"a\"b","html":"<p>\n</p>"})");
}

TEST(SourceRecords, ExpectedHashLeftOutOrWrittenEmpty) {
  EXPECT_EQ(json::encode(WriteSourceRequest{"/a.md", "text", std::nullopt}), R"({"path":"/a.md","content":"text"})");
  // An empty hash is a value of its own and keeps its key; only an absent one removes it.
  EXPECT_EQ(json::encode(WriteSourceRequest{"/a.md", "text", ""}),
            R"({"path":"/a.md","content":"text","expectedHash":""})");
  EXPECT_EQ(json::encode(ReverseMapRequest{"", ""}), R"({"outputPath":"","html":""})");
}

TEST(SourceRecords, DecodeTables) {
  // Unlike the counts in PublishResponse, size is unsigned and refuses -1.
  expect_outcomes<WriteResponse>({
      {R"({"path":"p","written":false,"size":0})", "ok"},
      {R"({"path":"p","written":true,"size":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"written":true})", "missing field `path`"},
      {R"({"path":"p","written":null,"size":1})", "invalid type: null, expected a boolean"},
  });
  // Both lists must be present, though they may be empty. Errors inside an entry surface as the
  // error of the whole answer, and unknown keys such as x are skipped. In the array cases the
  // entries are arrays too: ["p","c"] is a SourceUpdate that lacks its third element.
  expect_outcomes<ReverseMapResponse>({
      {R"({"sourceUpdates":[],"unmappedChanges":[]})", "ok"},
      {R"({"sourceUpdates":[]})", "missing field `unmappedChanges`"},
      {R"({})", "missing field `sourceUpdates`"},
      {R"({"sourceUpdates":[{"path":"p","content":"c"}],"unmappedChanges":[]})", "missing field `originalHash`"},
      {R"({"sourceUpdates":[{"path":"p","content":"c","originalHash":"h","x":1}],"unmappedChanges":[]})", "ok"},
      {R"([[["p","c"]],[]])", "invalid length 2, expected struct SourceUpdate with 3 elements"},
      {R"([[],[["s","a"]]])", "invalid length 2, expected struct UnmappedChange with 3 elements"},
      {R"([[]])", "invalid length 1, expected struct ReverseMapResponse with 2 elements"},
  });
  expect_outcomes<UnmappedChange>({{R"({"selector":"s","html":"h"})", "missing field `suggestedAction`"}});
}

}  // namespace
}  // namespace tavio::api
