/*
 * Parses a small page for each doctype in a table and compares the mode found with the expected
 * one. Going through the parser rather than a hand-built tree also covers how names and
 * identifiers reach browser_mode.
 */
#include "html/document_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "html/dom.h"

namespace tavio::html {
namespace {

struct DoctypeMode {
  // Labels the case in failure messages; it plays no part in the parse.
  const char* name;
  // Put in front of the page as it stands; empty for a page without a doctype.
  std::string doctype;
  QuirksMode mode;
};

// The modes chromium gives these doctypes: its document.compatMode, and for
// limited quirks the height of a table cell holding only an image.
TEST(BrowserMode, FollowsTheDoctype) {
  // Several cases differ from a neighbour in one detail, to pin a rule's edge: "html" against
  // "HTML 4" for whole matches, HTML 4.01 Transitional with and without a system identifier.
  const DoctypeMode cases[] = {
      {"no doctype", "", QuirksMode::Quirks},
      {"html", "<!DOCTYPE html>", QuirksMode::NoQuirks},
      {"legacy compat", "<!DOCTYPE html SYSTEM \"about:legacy-compat\">", QuirksMode::NoQuirks},
      {"another name", "<!DOCTYPE svg>", QuirksMode::Quirks},
      {"HTML 3.2 Final", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">", QuirksMode::Quirks},
      {"prefix in another case", "<!DOCTYPE html PUBLIC \"-//w3c//dtd html 4.0 transitional//en\">",
       QuirksMode::Quirks},
      {"public identifier HTML", "<!DOCTYPE html PUBLIC \"html\">", QuirksMode::Quirks},
      {"public identifier beginning with HTML", "<!DOCTYPE html PUBLIC \"HTML 4\">", QuirksMode::NoQuirks},
      {"IBM system identifier",
       "<!DOCTYPE html SYSTEM \"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd\">", QuirksMode::Quirks},
      {"HTML 4.01 Transitional without system identifier",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", QuirksMode::Quirks},
      {"HTML 4.01 Frameset with an empty system identifier",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\" \"\">", QuirksMode::Quirks},
      {"HTML 4.01 Transitional with a system identifier",
       "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">",
       QuirksMode::LimitedQuirks},
      {"XHTML 1.0 Transitional",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
       QuirksMode::LimitedQuirks},
      {"XHTML 1.0 Frameset without system identifier", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\">",
       QuirksMode::LimitedQuirks},
      {"HTML 4.01 Strict", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", QuirksMode::NoQuirks},
      {"XHTML 1.0 Strict",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
       QuirksMode::NoQuirks},
  };
  for (const auto& c : cases) {
    auto document = parse_document(c.doctype + "<p>x</p>");
    // Ends the test on a failed parse, because the next line dereferences the result; a wrong mode
    // there only records a failure and lets the remaining cases run.
    ASSERT_TRUE(document) << c.name;
    // The first star opens the result, the second the pointer to the document node in it.
    EXPECT_EQ(browser_mode(**document), c.mode) << c.name;
  }
}

}  // namespace
}  // namespace tavio::html
