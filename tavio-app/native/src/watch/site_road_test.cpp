// Every edit lands on the site and stays there, whatever the order of the
// edits: drawn sequences of disk edits, editor edits, new and removed pages,
// restarts and sign-ins, each followed by a quiet period, against a model of
// the site. After each quiet period the visitor page of every source holds
// the current text of every block of that source, except that a block edited
// in the editor shows that edit until its source text changes; the page the
// editor holds reads the same way in the editor.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "html/dom.h"
#include "markdown/markdown.h"
#include "syncer/text_change.h"
#include "seeded_property.h"
#include "site_program.h"

namespace tavio::app {
namespace {

using testing::Done;
using testing::SiteProgram;

// ---- The model ------------------------------------------------------------

enum class BlockKind { Heading, Paragraph, List, Link };

struct Block {
  int id = 0;
  int version = 1;
  BlockKind kind = BlockKind::Paragraph;
  std::optional<int> editor_edit{};  // the editor's edit shown in its place
};

struct SiteModel {
  std::map<std::string, std::vector<Block>> sources;  // by file name
  std::optional<std::string> open{};                 // the source whose page the editor holds
  int next_id = 0;                                   // of blocks, pages and editor edits

  Block new_block(BlockKind kind) { return Block{.id = next_id++, .kind = kind}; }
};

std::string block_text(const Block& block) {
  const std::string mark = fmt::format("b{}v{}", block.id, block.version);
  switch (block.kind) {
    case BlockKind::Heading: return "## Heading " + mark + " {.lead}";
    case BlockKind::Paragraph: return "Plain words " + mark + " and *more*.";
    case BlockKind::List: return "- first " + mark + "\n- second item";
    case BlockKind::Link: return "See [the link " + mark + "](https://x.org/) here.";
  }
  return {};
}

// Markdown makes one list of two that follow each other: the model keeps
// them apart, so that every block stays one element.
bool lists_apart(const std::vector<Block>& blocks) {
  return std::ranges::adjacent_find(blocks, [](const Block& a, const Block& b) {
           return a.kind == BlockKind::List && b.kind == BlockKind::List;
         }) == blocks.end();
}

std::string source_text(const std::vector<Block>& blocks) {
  std::string text;
  for (const Block& block : blocks) text += (text.empty() ? "" : "\n\n") + block_text(block);
  return text + "\n";
}

std::string editor_html(int edit) { return fmt::format("<p>Typed in the editor e{}.</p>", edit); }

std::string page_path(const std::string& source) {
  return source == "index.md" ? "index.html" : source.substr(0, source.size() - 3) + "/index.html";
}

SiteModel first_site() {
  SiteModel site;
  site.sources["index.md"] = {site.new_block(BlockKind::Heading), site.new_block(BlockKind::Paragraph),
                              site.new_block(BlockKind::List)};
  site.sources["about.md"] = {site.new_block(BlockKind::Heading), site.new_block(BlockKind::Link)};
  return site;
}

// ---- The rule ---------------------------------------------------------------

std::string trimmed(std::string_view html) {
  std::string out;
  for (char c : html) {
    if (c != '\n') out += c;
  }
  const auto first = out.find_first_not_of(' ');
  return first == std::string::npos ? "" : out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Where the content of each element of the page that was built from a
// block lies, in page order; an element left empty shows nothing, is none
// the user can click, and is left out.
std::vector<ByteRange> block_elements_in(std::string_view page) {
  std::vector<ByteRange> elements;
  for (std::size_t at = page.find("<div "); at != std::string_view::npos; at = page.find("<div ", at + 1)) {
    const std::size_t open_end = page.find('>', at);
    if (page.substr(at, open_end - at).find("data-source-file=") == std::string_view::npos) continue;
    const std::size_t close = page.find("</div>", open_end);
    if (!trimmed(page.substr(open_end + 1, close - open_end - 1)).empty()) elements.push_back({open_end + 1, close});
  }
  return elements;
}

std::vector<std::string> block_elements(std::string_view page) {
  std::vector<std::string> elements;
  for (const ByteRange& element : block_elements_in(page)) {
    elements.push_back(trimmed(page.substr(element.start, element.end - element.start)));
  }
  return elements;
}

std::vector<std::string> expected_elements(const std::vector<Block>& blocks) {
  std::vector<std::string> elements;
  for (const Block& block : blocks) {
    const std::string html = block.editor_edit ? editor_html(*block.editor_edit) : markdown_to_html(block_text(block));
    elements.push_back(trimmed(html));
  }
  return elements;
}

std::string listed(const std::vector<std::string>& elements) {
  std::string text;
  for (const std::string& element : elements) text += "\n    " + element;
  return text;
}

Done holds_blocks(std::string_view where, std::string_view page, const std::vector<Block>& blocks) {
  const std::vector<std::string> expected = expected_elements(blocks);
  const std::vector<std::string> found = block_elements(page);
  if (found == expected) return {};
  return std::unexpected(fmt::format("{} shows{}\n  instead of{}", where, listed(found), listed(expected)));
}

// The stretch of the source that each element built from a block stands
// for, in page order; empty elements are left out, as they show nothing.
// The model's texts are ASCII: the editor's positions are its bytes.
std::vector<std::string> mapped_stretches(std::string_view page, std::string_view text) {
  std::vector<std::string> stretches;
  auto document = html::parse_document(page);
  if (!document) return {document.error().message()};
  html::visit_elements(**document, [&](html::Node& element) {
    const std::string* start = element.attribute("data-source-start");
    const std::string* end = element.attribute("data-source-end");
    if (element.attribute("data-source-file") == nullptr || start == nullptr || end == nullptr) return false;
    std::string content;
    for (const auto& child : element.children) content += html::serialize(*child);
    if (trimmed(content).empty()) return false;
    const std::size_t from = std::min(std::stoul(*start), text.size());
    stretches.emplace_back(text.substr(from, std::stoul(*end) - from));
    return false;
  });
  return stretches;
}

// Each element built from a block stands for that block's text in the file,
// so that the editor links it to its own Markdown.
Done maps_blocks(std::string_view where, std::string_view page, const std::vector<Block>& blocks) {
  std::vector<std::string> expected;
  for (const Block& block : blocks) expected.push_back(block_text(block));
  const std::vector<std::string> found = mapped_stretches(page, source_text(blocks));
  if (found == expected) return {};
  return std::unexpected(fmt::format("{} maps its elements to{}\n  instead of{}", where, listed(found), listed(expected)));
}

Done shows_and_maps_blocks(std::string_view where, std::string_view page, const std::vector<Block>& blocks) {
  if (Done held = holds_blocks(where, page, blocks); !held) return held;
  return maps_blocks(where, page, blocks);
}

Done site_follows_the_rule(SiteProgram& program, const SiteModel& site, const std::vector<std::string>& removed) {
  for (const auto& [source, blocks] : site.sources) {
    auto page = program.visitor_page(page_path(source));
    if (!page) return std::unexpected(page.error());
    if (!*page) return std::unexpected("the visitor page of " + source + " is missing");
    if (auto held = shows_and_maps_blocks("the visitor page of " + source, **page, blocks); !held) return held;
  }
  for (const std::string& source : removed) {
    auto page = program.visitor_page(page_path(source));
    if (!page) return std::unexpected(page.error());
    if (*page) return std::unexpected("the visitor page of the removed " + source + " is still there");
  }
  if (site.open) {
    auto copy = program.editor_copy(page_path(*site.open));
    if (!copy) return std::unexpected(copy.error());
    return shows_and_maps_blocks("the editor's copy of " + *site.open, *copy, site.sources.at(*site.open));
  }
  return {};
}

// The sources of `before` that `after` has not.
std::vector<std::string> removed_sources(const SiteModel& before, const SiteModel& after) {
  std::vector<std::string> removed;
  for (const auto& [source, blocks] : before.sources) {
    if (!after.sources.contains(source)) removed.push_back(source);
  }
  return removed;
}

// The user's own changes to the folder: only the files whose text changed.
// The rule after a quiet period; the build that the period's end asks for
// is given a moment, as a loaded machine may be slow to run it.
Done quiet_then_rule(SiteProgram& program, const SiteModel& site, const std::vector<std::string>& removed) {
  if (Done quiet = program.quiet_period(); !quiet) return quiet;
  Done held = site_follows_the_rule(program, site, removed);
  for (int tries = 0; !held && tries < 40; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held = site_follows_the_rule(program, site, removed);
  }
  return held;
}

void write_folder(SiteProgram& program, const SiteModel& before, const SiteModel& after) {
  for (const std::string& source : removed_sources(before, after)) std::filesystem::remove(program.folder() / source);
  for (const auto& [source, blocks] : after.sources) {
    auto was = before.sources.find(source);
    if (was == before.sources.end() || source_text(was->second) != source_text(blocks)) {
      program.folder().write(source, source_text(blocks));
    }
  }
}

#define RC_DONE(step)                                   \
  do {                                                  \
    if (Done done = (step); !done) RC_FAIL(done.error()); \
  } while (false)

// ---- The steps ---------------------------------------------------------------

// One step: the model moved on, the program doing what the user did, then a
// quiet period and the rule checked against the moved model.
struct Step : rc::state::Command<SiteModel, SiteProgram> {
  void run(const SiteModel& before, SiteProgram& program) const override {
    SiteModel after = before;
    apply(after);
    RC_DONE(act(before, after, program));
    RC_DONE(quiet_then_rule(program, after, removed_sources(before, after)));
  }
  // By default the step is the folder's files changed to the new model's.
  virtual Done act(const SiteModel& before, const SiteModel& after, SiteProgram& program) const {
    write_folder(program, before, after);
    return {};
  }
};

std::string any_source(const SiteModel& site) {
  std::vector<std::string> names;
  for (const auto& [name, blocks] : site.sources) names.push_back(name);
  return *rc::gen::elementOf(names);
}

// A block of a source, as the step that edits it names it.
struct BlockAt {
  std::string source;
  std::size_t index = 0;

  static BlockAt any(const SiteModel& site) {
    std::string source = any_source(site);
    const auto count = site.sources.at(source).size();
    return {source, *rc::gen::inRange<std::size_t>(0, count)};
  }
  bool valid_in(const SiteModel& site) const {
    return site.sources.contains(source) && index < site.sources.at(source).size();
  }
  // The new text replaces the block's, and with it any edit the editor made.
  void edit(SiteModel& site) const {
    Block& block = site.sources.at(source)[index];
    ++block.version;
    block.editor_edit.reset();
  }
  friend std::ostream& operator<<(std::ostream& os, const BlockAt& at) {
    return os << "block " << at.index << " of " << at.source;
  }
};

struct BlockEdited : Step {
  BlockAt at;
  explicit BlockEdited(const SiteModel& site) : at(BlockAt::any(site)) {}
  void checkPreconditions(const SiteModel& site) const override { RC_PRE(at.valid_in(site)); }
  void apply(SiteModel& site) const override { at.edit(site); }
  void show(std::ostream& os) const override { os << "disk edit of " << at; }
};

struct BlockAppended : Step {
  std::string source;
  BlockKind kind;
  explicit BlockAppended(const SiteModel& site)
      : source(any_source(site)),
        kind(*rc::gen::element(BlockKind::Heading, BlockKind::Paragraph, BlockKind::List, BlockKind::Link)) {}
  void checkPreconditions(const SiteModel& site) const override {
    RC_PRE(site.sources.contains(source));
    RC_PRE((kind != BlockKind::List || site.sources.at(source).back().kind != BlockKind::List));
  }
  void apply(SiteModel& site) const override { site.sources.at(source).push_back(site.new_block(kind)); }
  void show(std::ostream& os) const override { os << "block appended to " << source; }
};

// RC_PRE takes its expression apart, and && then evaluates both sides: the
// parentheses keep a condition whole.
struct BlockDeleted : Step {
  BlockAt at;
  explicit BlockDeleted(const SiteModel& site) : at(BlockAt::any(site)) {}
  void checkPreconditions(const SiteModel& site) const override {
    RC_PRE((at.valid_in(site) && site.sources.at(at.source).size() > 1));
    SiteModel after = site;
    apply(after);
    RC_PRE(lists_apart(after.sources.at(at.source)));
  }
  void apply(SiteModel& site) const override {
    auto& blocks = site.sources.at(at.source);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(at.index));
  }
  void show(std::ostream& os) const override { os << "disk deletion of " << at; }
};

struct PageAdded : Step {
  std::string source;
  explicit PageAdded(const SiteModel& site) : source(fmt::format("page{}.md", site.next_id)) {}
  void checkPreconditions(const SiteModel& site) const override { RC_PRE(!site.sources.contains(source)); }
  void apply(SiteModel& site) const override {
    site.sources[source] = {site.new_block(BlockKind::Heading), site.new_block(BlockKind::Paragraph)};
  }
  void show(std::ostream& os) const override { os << "page " << source << " added"; }
};

struct PageRemoved : Step {
  std::string source;
  explicit PageRemoved(const SiteModel& site) : source(any_source(site)) {}
  void checkPreconditions(const SiteModel& site) const override {
    RC_PRE((site.sources.contains(source) && site.sources.size() > 1));
  }
  void apply(SiteModel& site) const override {
    site.sources.erase(source);
    if (site.open == source) site.open.reset();
  }
  void show(std::ostream& os) const override { os << "page " << source << " removed"; }
};

struct PageOpened : Step {
  std::string source;
  explicit PageOpened(const SiteModel& site) : source(any_source(site)) {}
  void checkPreconditions(const SiteModel& site) const override { RC_PRE(site.sources.contains(source)); }
  void apply(SiteModel& site) const override { site.open = source; }
  Done act(const SiteModel&, const SiteModel&, SiteProgram& program) const override {
    auto page = program.editor_copy(page_path(source));
    if (!page) return std::unexpected(page.error());
    return {};
  }
  void show(std::ostream& os) const override { os << "page of " << source << " opened in the editor"; }
};

// The editor shows the page as it reads now, the user types over one
// element's text and saves.
struct EditorEdit : Step {
  std::size_t index;
  explicit EditorEdit(const SiteModel& site) : index(*rc::gen::inRange<std::size_t>(0, 4)) { (void)site; }
  void checkPreconditions(const SiteModel& site) const override {
    RC_PRE((site.open && index < site.sources.at(*site.open).size()));
  }
  void apply(SiteModel& site) const override { site.sources.at(*site.open)[index].editor_edit = site.next_id++; }
  Done act(const SiteModel& before, const SiteModel& after, SiteProgram& program) const override {
    const std::string path = page_path(*before.open);
    auto page = program.editor_copy(path);
    if (!page) return std::unexpected(page.error());
    const std::vector<ByteRange> elements = block_elements_in(*page);
    if (index >= elements.size()) return std::unexpected(fmt::format("the editor's page has no block {}", index));
    const ByteRange element = elements[index];
    page->replace(element.start, element.end - element.start,
                  editor_html(*after.sources.at(*after.open)[index].editor_edit));
    return program.editor_save(path, *page);
  }
  void show(std::ostream& os) const override { os << "editor edit of block " << index << " of the open page, saved"; }
};

// Disk edits made while the program does not carry them.
struct EditsMeanwhile : Step {
  std::vector<BlockAt> edits;
  explicit EditsMeanwhile(const SiteModel& site) {
    const int count = *rc::gen::inRange(1, 4);
    for (int i = 0; i < count; ++i) edits.push_back(BlockAt::any(site));
  }
  void checkPreconditions(const SiteModel& site) const override {
    for (const BlockAt& at : edits) RC_PRE(at.valid_in(site));
  }
  // The editor's window went with the program or the account.
  void apply(SiteModel& site) const override {
    for (const BlockAt& at : edits) at.edit(site);
    site.open.reset();
  }
  void show_edits(std::ostream& os) const {
    for (std::size_t i = 0; i < edits.size(); ++i) os << (i ? ", " : "") << edits[i];
  }
};

struct Restarted : EditsMeanwhile {
  using EditsMeanwhile::EditsMeanwhile;
  Done act(const SiteModel& before, const SiteModel& after, SiteProgram& program) const override {
    if (Done quit = program.quit(); !quit) return quit;
    write_folder(program, before, after);
    program.launch();
    return {};
  }
  void show(std::ostream& os) const override {
    os << "program stopped, disk edits of ";
    show_edits(os);
    os << ", program started";
  }
};

struct SignedOutAndIn : EditsMeanwhile {
  using EditsMeanwhile::EditsMeanwhile;
  Done act(const SiteModel& before, const SiteModel& after, SiteProgram& program) const override {
    if (Done out = program.sign_out(); !out) return out;
    write_folder(program, before, after);
    return program.sign_in();
  }
  void show(std::ostream& os) const override {
    os << "signed out, disk edits of ";
    show_edits(os);
    os << ", signed in and Start Sync";
  }
};

auto road_sequences() {
  return tavio::testing::command_sequences(10, 30, first_site, [](const SiteModel& site) {
    return rc::state::gen::execOneOfWithArgs<BlockEdited, BlockAppended, BlockDeleted, PageAdded, PageRemoved,
                                             PageOpened, EditorEdit, Restarted, SignedOutAndIn>()(site);
  });
}

// A failing sequence is shrunk within the test's time, so that it is shown.
constexpr std::chrono::seconds kShrinkBudget{150};

class SiteRoadTest : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(SiteRoadTest, EveryEditReachesTheVisitorPagesAndStays) {
  tavio::testing::check_with_seed(GetParam(), kShrinkBudget, road_sequences(), [](const auto& steps) {
    SiteProgram program;
    const SiteModel site = first_site();
    write_folder(program, {}, site);
    RC_DONE(program.sign_in());
    if (Done first = quiet_then_rule(program, site, {}); !first) {
      RC_FAIL("after the first sign-in, " + first.error());
    }
    rc::state::runAll(steps, first_site, program);
  });
}

// Seeds 1, 8, 21 and 23 delete a block whose text begins as the next
// block's does, from a page the forward sync rewrites.
INSTANTIATE_TEST_SUITE_P(Seeds, SiteRoadTest,
                         ::testing::Range<std::uint64_t>(1, 25));
// Seeds 63 and 91 edit a block on disk twice, the forward sync carrying
// each edit to the page, then edit that block in the editor: the service's
// next build keeps the editor's element.
INSTANTIATE_TEST_SUITE_P(EditorOverDiskEdits, SiteRoadTest, ::testing::Values<std::uint64_t>(63, 91));

}  // namespace
}  // namespace tavio::app
