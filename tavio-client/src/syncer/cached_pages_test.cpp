/*
 * Checks how dirty cached pages are pushed to the service and when their dirty flag is cleared.
 * Each test stores pages through the index, runs sync_cached_pages or a full sync, then compares
 * the service's journal with the flags left in the database. Between them they separate failures
 * that skip one page from those that stop the whole push. The last test stores an edit while a
 * push is still running.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "auth/auth_error.h"
#include "base/log.h"
#include "base/log_targets.h"
#include "sync_test_fixture.h"

namespace tavio {
namespace {

class CachedPagesTest : public SyncTest {
 protected:
  // A fatal assertion needs a function returning void, and it leaves only this helper, not the
  // calling test.
  void cache(std::string_view ns, std::string_view path, std::string_view html, bool dirty = true) {
    ASSERT_TRUE(open_index().upsert_html_page(ns, path, html, dirty));
  }

  // A missing row is reported as a failure here, so the false it returns cannot pass unnoticed as
  // a clean page.
  bool is_dirty(std::string_view ns, std::string_view path) {
    auto page = open_index().html_page(ns, path);
    EXPECT_TRUE(page && *page) << path;
    return page && *page && (*page)->dirty;
  }

  // Paths of the page pushes received, both kinds, in order.
  std::vector<std::string> pushes() const {
    // Each entry joins the request path and its body, so one comparison covers the kind of page,
    // its content and the order of sending.
    std::vector<std::string> bodies;
    for (const auto& request : service_.journal()) {
      if (request.path == "/api/sync/html-page" || request.path == "/api/sync/site-page") {
        bodies.push_back(request.path + " " + request.body);
      }
    }
    return bodies;
  }
};

TEST_F(CachedPagesTest, PushesPagesBeforeSitePagesInPathOrder) {
  // Stored in reverse, so the expected order can only come from sorting by path. The clean page
  // must not be sent at all.
  cache("pages", "b.html", "<p>B</p>");
  cache("pages", "a.html", "<p>A</p>");
  cache("pages", "clean.html", "<p>clean</p>", false);
  cache("site", "c.html", "<p>C</p>");

  ASSERT_TRUE(make_syncer()->sync_cached_pages());

  EXPECT_EQ(pushes(), (std::vector<std::string>{
                          R"(/api/sync/html-page {"path":"a.html","html":"<p>A</p>"})",
                          R"(/api/sync/html-page {"path":"b.html","html":"<p>B</p>"})",
                          R"(/api/sync/site-page {"path":"c.html","html":"<p>C</p>"})",
                      }));
  EXPECT_FALSE(is_dirty("pages", "a.html"));
  EXPECT_FALSE(is_dirty("pages", "b.html"));
  EXPECT_FALSE(is_dirty("site", "c.html"));
  EXPECT_EQ(service_.site_pages().at("c.html"), "<p>C</p>");
}

TEST_F(CachedPagesTest, AFullSyncWithNothingToUploadStillPushesPages) {
  cache("pages", "a.html", "A");
  log::Capture capture;
  auto syncer = make_syncer();

  auto synced = syncer->sync_all();
  ASSERT_TRUE(synced) << synced.error().chain();
  // The returned count covers uploaded files only; the page pushed by the same run is not part of
  // it.
  EXPECT_EQ(*synced, 0u);
  EXPECT_TRUE(capture.contains(log::Level::Debug, kSyncerLog, "No files to sync"));
  EXPECT_FALSE(is_dirty("pages", "a.html"));
  EXPECT_FALSE(syncer->upload_state().has_active());
}

TEST_F(CachedPagesTest, AnOrdinaryFailureKeepsThatPageDirtyAndGoesOn) {
  cache("pages", "a.html", "A");
  cache("pages", "b.html", "B");
  // The scripted failure meets a.html, which goes first in path order; b.html then gets the normal
  // answer.
  service_.script("POST", "/api/sync/html-page", {.reply = testing::Reply{.status = 500, .body = "no"}});
  log::Capture capture;

  // An ordinary refusal is logged and skipped, so the call as a whole still succeeds and the dirty
  // flag is what brings the page back in a later push.
  ASSERT_TRUE(make_syncer()->sync_cached_pages());

  EXPECT_TRUE(capture.contains(log::Level::Warn, kSyncerLog,
                               "Failed to sync HTML page a.html: Request failed: 500 Internal Server Error - no"));
  EXPECT_TRUE(is_dirty("pages", "a.html"));
  EXPECT_FALSE(is_dirty("pages", "b.html"));
}

TEST_F(CachedPagesTest, AnEndedSessionStopsThePush) {
  cache("pages", "a.html", "A");
  cache("site", "c.html", "C");
  // Both kinds of token are expired, so the client cannot renew its session and the error is
  // fatal. The push must then return at once and not try the site pages.
  service_.expire_access_tokens();
  service_.expire_refresh_tokens();

  auto pushed = make_syncer()->sync_cached_pages();
  ASSERT_FALSE(pushed);
  EXPECT_TRUE(is_fatal_auth_error(pushed.error()));
  EXPECT_TRUE(service_.journal("POST", "/api/sync/site-page").empty());
  EXPECT_TRUE(is_dirty("pages", "a.html"));
  EXPECT_TRUE(is_dirty("site", "c.html"));
}

TEST_F(CachedPagesTest, AFailedClearingStopsThePushAndKeepsThePageDirty) {
  cache("pages", "a.html", "A");
  cache("pages", "b.html", "B");
  cache("site", "c.html", "C");
  // Makes the database refuse to change the dirty flag of a.html, and of that page only. The page
  // is stored beforehand, and sending it still works.
  ASSERT_TRUE(open_db().execute("CREATE TRIGGER refuse_clear BEFORE UPDATE OF dirty ON html_pages "
                                "WHEN OLD.path = 'a.html' BEGIN SELECT RAISE(ABORT, 'clear refused'); END"));

  auto pushed = make_syncer()->sync_cached_pages();
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message(), "clear refused");
  // a.html did reach the service, but its flag could not be cleared. The error ends the push
  // before b.html and the site page, and a.html stays dirty, so a later push would send it again.
  EXPECT_EQ(pushes(), (std::vector<std::string>{R"(/api/sync/html-page {"path":"a.html","html":"A"})"}));
  EXPECT_TRUE(is_dirty("pages", "a.html"));
  EXPECT_TRUE(is_dirty("pages", "b.html"));
  EXPECT_TRUE(is_dirty("site", "c.html"));
}

TEST_F(CachedPagesTest, AnEditStoredDuringThePushStaysDirty) {
  cache("pages", "a.html", "first");
  auto hold = std::make_shared<testing::Hold>();
  // Stops the push after "first" was read and sent but before its flag is cleared, which is the
  // gap the edit has to fall into.
  service_.script("POST", "/api/sync/html-page", {.hold = hold});
  auto syncer = make_syncer();

  std::thread run([&] { EXPECT_TRUE(syncer->sync_cached_pages()); });
  const bool reached = hold->wait_reached();
  if (reached) {
    cache("pages", "a.html", "second");
  }
  // Done before the fatal check, since the thread must be joined on every way out of the test.
  hold->release();
  run.join();
  ASSERT_TRUE(reached);

  // The flag is cleared only if the row still holds the content that was sent. The row now says
  // "second" while "first" was sent, so it stays dirty, and the next push delivers the newer text.
  EXPECT_TRUE(is_dirty("pages", "a.html"));
  ASSERT_TRUE(syncer->sync_cached_pages());
  EXPECT_EQ(service_.html_pages().at("a.html"), "second");
  EXPECT_FALSE(is_dirty("pages", "a.html"));
}

}  // namespace
}  // namespace tavio
