/*
 * Checks that replacing page sections by id changes the content of the wanted elements and nothing
 * else. Most tests pass a page and a map of ids to new content through the whole path of parsing,
 * replacing, serialising and reading back, then compare the full document text; others call the
 * parser and serialiser directly. The refusal cases expect an error instead of a rewritten page,
 * and the last tests bound the stack and memory that hostile nesting may use.
 */
#include "syncer/page_sections.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "address_space_limit.h"
#include "html/dom.h"

namespace tavio {
namespace {

using Sections = std::map<std::string, std::string>;

TEST(ReplaceSectionsById, ReplacesContentKeepsElement) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>T</title></head><body>"
      "<section id=\"c1\" class=\"k\"><p>old</p></section><p>rest</p></body></html>";
  // Only the children are swapped, so the section keeps its id and class. The new content is
  // itself parsed and serialised, which is why &amp; must survive both steps.
  auto result = replace_sections_by_id(page, Sections{{"c1", "<p>new &amp; <em>shiny</em></p>"}});
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result,
            "<!DOCTYPE html><html><head><title>T</title></head><body>"
            "<section id=\"c1\" class=\"k\"><p>new &amp; <em>shiny</em></p></section><p>rest</p></body></html>");
}

TEST(ReplaceSectionsById, OnlyFirstElementWithTheId) {
  const std::string page = "<html><head></head><body><div id=\"a\">1</div><div id=\"a\">2</div></body></html>";
  // Ids are indexed in document order and the first entry for an id stays, so the second div keeps
  // its 2.
  auto result = replace_sections_by_id(page, Sections{{"a", "X"}});
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, "<html><head></head><body><div id=\"a\">X</div><div id=\"a\">2</div></body></html>");
}

TEST(ReplaceSectionsById, NothingToDo) {
  struct Case {
    const char* name;
    std::string page;
    Sections sections;
  };
  // The first two cases return before parsing. In the last two the text id="a" does occur, inside
  // data-id="a" or as plain text, so the page is parsed and only then found to have no such
  // element. Each case is a success holding no document, not an error.
  const Case cases[] = {
      {"empty map", "<div id=\"a\">1</div>", {}},
      {"id absent", "<div id=\"b\">1</div>", {{"a", "X"}}},
      {"id only inside another attribute", "<div data-id=\"a\">1</div>", {{"a", "X"}}},
      {"id only in text", "<p>id=\"a\"</p>", {{"a", "X"}}},
  };
  for (const auto& c : cases) {
    auto result = replace_sections_by_id(c.page, c.sections);
    ASSERT_TRUE(result) << c.name;
    EXPECT_FALSE(*result) << c.name;
  }
}

TEST(ReplaceSectionsById, FragmentBecomesWholeDocument) {
  auto result = replace_sections_by_id("<p id=\"x\">old</p>", Sections{{"x", "new"}});
  ASSERT_TRUE(result && *result);
  // The parser supplies the html, head and body that the input lacks, and the whole tree is
  // serialised, so a fragment comes back longer than it went in.
  EXPECT_EQ(**result, "<html><head></head><body><p id=\"x\">new</p></body></html>");
}

TEST(ReplaceSectionsById, SeveralSectionsAndIdsWithQuotes) {
  const std::string page = "<body><h1 id=\"t\">a</h1><div id='q\"x'>b</div><div id=\"z\">c</div></body>";
  // An id the page lacks is skipped without failing the others. The element with a quote in its id
  // is not replaced, but its attribute comes back in double quotes, so the inner quote has to
  // become &quot;.
  auto result = replace_sections_by_id(page, Sections{{"t", "T"}, {"z", "<b>Z</b>"}, {"missing", "M"}});
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result,
            "<html><head></head><body><h1 id=\"t\">T</h1><div id=\"q&quot;x\">b</div>"
            "<div id=\"z\"><b>Z</b></div></body></html>");
}

TEST(HtmlSerialize, EscapingVoidAndRawTextElements) {
  auto document = html::parse_document(
      "<!doctype html><html><head><style>a > b { x: \"&\" }</style><script>if (a < b && c) {}</script></head>"
      "<body><p title=\"a&amp;b &quot;q&quot; <x>\">1 &lt; 2 &gt; 0 &amp;&nbsp;</p><br><img src=\"i.png\">"
      "<!-- note --><textarea>&lt;t&gt;</textarea></body></html>");
  ASSERT_TRUE(document);
  // Style and script text must stay raw, since entities are not decoded there, while textarea text
  // and attribute values are escaped. br and img get no end tag.
  EXPECT_EQ(html::serialize(**document),
            "<!DOCTYPE html><html><head><style>a > b { x: \"&\" }</style><script>if (a < b && c) {}</script></head>"
            "<body><p title=\"a&amp;b &quot;q&quot; &lt;x&gt;\">1 &lt; 2 &gt; 0 &amp;&nbsp;</p><br><img src=\"i.png\">"
            "<!-- note --><textarea>&lt;t&gt;</textarea></body></html>");
}

// The part of the page the replacement leaves comes out as it was read:
// no text becomes markup, and the doctype keeps its identifiers.
TEST(ReplaceSectionsById, UntouchedPartReadsAsBefore) {
  struct Case {
    const char* name;
    std::string page;
    std::string rewritten;
  };
  const std::string section = "<div id=\"s\">old</div>";
  const std::string replaced = "<div id=\"s\">new</div>";
  // Decoded text such as </noscript> must be escaped again, or it would end the element and turn
  // the rest into markup. The table cases fix the mode: with a standards or limited-quirks doctype
  // a table closes the open p, while without a doctype it stays inside, and parser and browser
  // agree on all three.
  const Case cases[] = {
      {"style text in svg", "<svg><style>a&lt;b&gt;c</style></svg>" + section,
       "<html><head></head><body><svg><style>a&lt;b&gt;c</style></svg>" + replaced + "</body></html>"},
      {"noscript text", "<body><noscript>&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;</noscript>" + section,
       "<html><head></head><body><noscript>&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;</noscript>" +
           replaced + "</body></html>"},
      {"end of noscript in an attribute", "<body><noscript><p title=\"</noscript><img>\">x</p></noscript>" + section,
       "<html><head></head><body><noscript><p title=\"&lt;/noscript&gt;&lt;img&gt;\">x</p></noscript>" + replaced +
           "</body></html>"},
      {"doctype identifiers",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">" +
           section,
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">"
       "<html><head></head><body>" +
           replaced + "</body></html>"},
      {"table in a p of a standards-mode page", "<!DOCTYPE html>" + section + "<p>a<table></table>",
       "<!DOCTYPE html><html><head></head><body>" + replaced + "<p>a</p><table></table></body></html>"},
      {"table in a p of a limited-quirks page",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">" + section + "<p>a<table></table>",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><html><head></head><body>" + replaced +
           "<p>a</p><table></table></body></html>"},
      {"table in a p of a page without doctype", section + "<p>a<table></table>",
       "<html><head></head><body>" + replaced + "<p>a<table></table></p></body></html>"},
  };
  for (const auto& c : cases) {
    auto result = replace_sections_by_id(c.page, Sections{{"s", "new"}});
    ASSERT_TRUE(result && *result) << c.name;
    EXPECT_EQ(**result, c.rewritten) << c.name;
  }
}

// A page whose rewrite would read back as another tree outside the
// replaced element is refused, as the parser builds some trees that no
// text gives, some content changes how a browser reads its container, and
// the parser reads some quirks-mode pages in standards mode (a table then
// closes an open p, which a browser keeps it in).
TEST(ReplaceSectionsById, RefusesARewriteThatDoesNotReadBack) {
  struct Case {
    const char* name;
    std::string page;
    std::string content;
  };
  // In the paragraph case the div is parsed inside a wrapper and lands in the p, but when the
  // written page is read again the div closes that p, and the leftover </p> makes a second one
  // outside the replaced element. The doctype cases fail on the mode alone, before the page is
  // read again, even where no table is present.
  const Case cases[] = {
      {"end of p in svg", "<div id=\"s\">old</div><svg></p><foo>", "new"},
      {"end of br in svg", "<div id=\"s\">old</div><svg></br>", "new"},
      {"end of p in math", "<div id=\"s\">old</div><math></p>", "new"},
      {"nested nobr in a table", "<div id=\"s\">old</div><nobr><table><nobr>x</table>", "new"},
      {"block content in a paragraph", "<p id=\"s\">old</p>", "<div>new</div>"},
      {"table in a p of a quirks-mode page",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><div id=\"s\">old</div><p>a<table></table>",
       "new"},
      {"quirks-mode page the parser reads in standards mode",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\"><div id=\"s\">old</div>", "new"},
      {"empty system identifier the rewrite would drop",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"\"><div id=\"s\">old</div>", "new"},
  };
  for (const auto& c : cases) {
    auto result = replace_sections_by_id(c.page, Sections{{"s", c.content}});
    ASSERT_FALSE(result) << c.name;
    // The payload tells this refusal from a parser error, which would also make the result fail.
    EXPECT_NE(result.error().payload<RewriteDoesNotReadBack>(), nullptr) << c.name;
  }
}

// Inline SVG keeps its prefixed attributes (the parser files them under a
// namespace, and the serialisation must write the prefix back) and the
// mixed case of its element names.
TEST(HtmlSerialize, NamespacedAttributesKeepTheirPrefix) {
  const std::string page =
      "<html><head></head><body><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#icon\"></use>"
      "<text xml:lang=\"en\" xml:space=\"preserve\">t</text><foreignObject><p>x</p></foreignObject>"
      "</svg></body></html>";
  // The page already has the form the serialiser writes, with html, head and body spelled out, so
  // it serves as its own expected output.
  EXPECT_EQ(html::serialize(*html::parse_document(page).value()), page);
}

// Runs `body` on a thread with a small stack, as a worker thread might have.
template <class Body>
void run_with_small_stack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // pthread_create takes a plain function pointer, so this lambda captures nothing and reaches the
  // body through the argument.
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  // The thread works on a body in this stack frame, so it must end before the function returns;
  // the join also makes its results visible to the caller.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(HtmlSerialize, DeepNestingDoesNotExhaustTheStack) {
  std::string page;
  // With 10000 open spans, a 256 KB stack leaves about 26 bytes a level, so one recursive call per
  // level anywhere in the rewrite would overflow it.
  for (int i = 0; i < 10000; ++i) page += "<span>";
  page += "<b id=\"deep\">x</b>";
  Result<std::optional<std::string>> result;
  run_with_small_stack([&] { result = replace_sections_by_id(page, Sections{{"deep", "y"}}); });
  ASSERT_TRUE(result && *result);
  EXPECT_NE((*result)->find("<b id=\"deep\">y</b>"), std::string::npos);
}

// 160 KB of unclosed nested tables: the parser's list of errors alone once
// took gigabytes for it.
TEST(ReplaceSectionsById, NestedTablesStayWithinAModestMemoryBound) {
  std::string page = "<div id=\"s\">old</div>";
  while (page.size() < 160 * 1024) page += "<table><tr><td>";
  // The loop above nests about 10,900 tables at 15 bytes each; the limit of 512 MiB is set only
  // once the page is built.
  tavio::testing::AddressSpaceLimit limit(512u << 20);
  auto result = replace_sections_by_id(page, Sections{{"s", "new"}});
  ASSERT_TRUE(result && *result);
  EXPECT_TRUE((*result)->find("<div id=\"s\">new</div>") != std::string::npos);
}

}  // namespace
}  // namespace tavio
