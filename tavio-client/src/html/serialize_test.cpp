/*
 * Checks the serializer by round trip: a page is parsed, written out and parsed again, and
 * same_tree compares the first tree with the second. One table lists pages whose trees must
 * survive this, another lists pages whose trees must not, so that same_tree is also shown to
 * notice the loss. The last test exercises same_tree on its own, with one element's children left
 * out.
 */
#include <gtest/gtest.h>

#include <string>

#include "html/dom.h"
#include "html/same_tree.h"

namespace tavio::html {
namespace {

// Shared by the pages that must read back and those that must not; the name only labels a failure.
struct RoundTrip {
  const char* name;
  std::string page;
};

// Every document reads back from its serialisation as the tree it was, and
// a second serialisation writes the same text as the first.
TEST(HtmlSerialize, ReadsBackAsTheTreeItWrote) {
  // Many cases hold text that turns into markup if written without escaping. In svg a style
  // element is not raw text, so its references decode to a b in angle brackets, which would read
  // back as a start tag. The parser also drops one newline right after the start of pre, textarea
  // or listing: of the two in the page one stays in the tree, and two must be written again to
  // keep it.
  const RoundTrip cases[] = {
      {"style text in svg", "<svg><style>a&lt;b&gt;c</style></svg>"},
      {"script text in svg", "<svg><script>&lt;img src=x onerror=alert(1)&gt;</script></svg>"},
      {"raw-text names in math",
       "<math><mi><xmp>x</xmp></mi><iframe>&lt;i&gt;</iframe><noembed>&amp;</noembed></math>"},
      {"noscript end tag as text", "<body><noscript>&lt;/noscript&gt;&lt;img src=x onerror=alert(1)&gt;</noscript>"},
      {"noscript escaped ampersand", "<body><noscript>a &amp;amp; b</noscript>"},
      {"end of noscript in an attribute",
       "<body><noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>"},
      {"angle brackets in an attribute", "<p data-x=\"a<b>c\">t</p>"},
      {"doctype with public identifier",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p><table></table>"},
      {"doctype with both identifiers",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><p>x</p>"},
      {"doctype with system identifier only", "<!DOCTYPE html SYSTEM \"about:legacy-compat\">x"},
      {"doctype identifier holding a double quote", "<!DOCTYPE html PUBLIC 'a\"b'>x"},
      {"C1 controls from references in text", "<p>&#x81;&#x8D;&#x8F;&#x90;&#x9D;</p>"},
      {"noncharacters from references in text", "<p>&#xFDD0;&#x10FFFE;&#xFFFF;</p>"},
      {"controls from references in an attribute", "<p title=\"&#x81;&#x9D;&#xFDD0;&#x10FFFE;&#x1;&#xD;&#x7F;\">x</p>"},
      {"C0 controls and carriage return from references", "<p>&#x1;&#xB;&#xD;&#x7F;</p>"},
      {"template content", "<template><tr><td>cell</td></tr></template><template><b>x</b></template>"},
      {"foreign attributes",
       "<svg viewBox=\"0 0 10 10\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#a\"></use>"
       "<foreignObject><p>x</p></foreignObject></svg><math definitionURL=\"u\"></math>"},
      {"comments", "<!-- before --><html><!--a--><body><!---x- --><p>t<!-- b --></p></body></html><!-- after -->"},
      {"leading newline of pre and textarea", "<pre>\n\nline</pre><textarea>\n\nt</textarea><listing>\n\nl</listing>"},
      {"foreign element named like a void one", "<svg><source><circle></circle></source><track>x</track></svg>"},
      {"text split by foster parenting", "<table>a<tr>b</tr></table>"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_document(c.page);
    // A failed ASSERT ends the whole test, as the lines below dereference the result; the EXPECT
    // checks let the remaining cases run.
    ASSERT_TRUE(parsed) << c.name;
    const std::string written = serialize(**parsed);
    auto reread = parse_document(written);
    ASSERT_TRUE(reread) << c.name;
    EXPECT_TRUE(same_tree(**parsed, **reread)) << c.name << ": " << written;
    EXPECT_EQ(serialize(**reread), written) << c.name;
  }
}

TEST(HtmlSerialize, WritesTheCharactersTheParserWouldNotReadBackAsReferences) {
  auto parsed =
      parse_document("<p title=\"&#x81;&lt;&gt;\">&#x81;&#x8D;&#x8F;&#x90;&#x9D;&#xFDD0;&#x10FFFE;&#x80;</p>");
  ASSERT_TRUE(parsed);
  const std::string written = serialize(**parsed);
  // The reference to 0x80 is the odd one out: HTML maps it to the euro sign, which is written as
  // the character itself, while the other code points come back as references.
  EXPECT_NE(written.find("<p title=\"&#x81;&lt;&gt;\">&#x81;&#x8D;&#x8F;&#x90;&#x9D;&#xFDD0;&#x10FFFE;\u20AC</p>"),
            std::string::npos)
      << written;
}

TEST(HtmlSerialize, KeepsTheDoctypeIdentifiers) {
  const std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"
      "<html><head></head><body></body></html>";
  // Text equality works here because the page already spells out html, head and body, which the
  // parser would otherwise add.
  EXPECT_EQ(serialize(*parse_document(page).value()), page);
}

// Trees that no HTML text parses back to.
TEST(HtmlSerialize, TellsTreesThatDoNotReadBack) {
  // The plaintext case shows why some trees cannot survive: after that start tag the tokenizer
  // takes the rest of the input as text, end tags included.
  const RoundTrip cases[] = {
      {"end of p in svg", "<svg></p><foo>"},
      {"end of br in svg", "<svg></br>"},
      {"end of p in math", "<math></p>"},
      {"nested nobr in a table", "<nobr><table><nobr>x</table>"},
      {"plaintext", "<plaintext>a"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_document(c.page);
    ASSERT_TRUE(parsed) << c.name;
    auto reread = parse_document(serialize(**parsed));
    ASSERT_TRUE(reread) << c.name;
    EXPECT_FALSE(same_tree(**parsed, **reread)) << c.name;
  }
}

TEST(SameTree, ComparesAllButTheChildrenOfTheElementsLeftOut) {
  auto a = parse_document("<!DOCTYPE html><div id=\"s\"><b>one</b></div><p class=\"k\">x</p>").value();
  // The div is the only element with an id, so it is the one found. The pointer refers into the
  // tree held by a, which must stay alive while it is used.
  const Node* section = find_first_element(*a, [](const Node& n) { return n.attribute("id") != nullptr; });
  struct Case {
    const char* name;
    std::string other;
    bool same;
  };
  const Case cases[] = {
      {"other content of the element left out", "<!DOCTYPE html><div id=\"s\">two</div><p class=\"k\">x</p>", true},
      {"other text outside", "<!DOCTYPE html><div id=\"s\"></div><p class=\"k\">y</p>", false},
      {"other attribute outside", "<!DOCTYPE html><div id=\"s\"></div><p class=\"j\">x</p>", false},
      {"other attribute of the element left out", "<!DOCTYPE html><div id=\"t\"></div><p class=\"k\">x</p>", false},
      {"one more node outside", "<!DOCTYPE html><div id=\"s\"></div><p class=\"k\">x</p><!--c-->", false},
      {"other doctype", "<!DOCTYPE html SYSTEM \"about:legacy-compat\"><div id=\"s\"></div><p class=\"k\">x</p>",
       false},
  };
  for (const auto& c : cases) {
    auto b = parse_document(c.other).value();
    // The tree that owns section has to come first, since left_out is matched against nodes of the
    // first argument. The div itself is still compared, which is why changing its id from s to t
    // makes the trees differ.
    EXPECT_EQ(same_tree(*a, *b, {&section, 1}), c.same) << c.name;
  }
  auto other_namespace = parse_document("<!DOCTYPE html><div id=\"s\"></div><p class=\"k\">x</p>").value();
  // Set by hand on the parsed tree, so that the namespace is the only difference outside the
  // children left out: kind, name, attributes and text of the paragraph stay equal.
  find_first_element(*other_namespace, [](const Node& n) { return n.name == "p"; })->space = Namespace::MathMl;
  EXPECT_FALSE(same_tree(*a, *other_namespace, {&section, 1}));
}

}  // namespace
}  // namespace tavio::html
