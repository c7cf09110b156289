/*
 * Checks how failures become the text shown to the page: the wording of the kinds, the conversion
 * of a client error with its causes, and the JSON form. The conversion is tested directly through
 * `from` and then through TRY_MAP inside a function that returns early.
 */
#include "core/app_error.h"

#include <cerrno>

#include "base/os_error.h"

#include <gtest/gtest.h>

namespace tavio::app {
namespace {

TEST(AppErrorTest, DisplayTextsOfEveryKind) {
  struct Case {
    AppError error;
    const char* display;
  };
  // The server case carries a colon of its own, which display leaves alone behind its prefix.
  const Case cases[] = {
      {AppError::not_authenticated(), "Not authenticated"},
      {AppError::invalid_credentials(), "Invalid credentials"},
      {AppError::email_exists(), "Email already exists"},
      {AppError::weak_password("too short"), "Weak password: too short"},
      {AppError::network("timed out"), "Network error: timed out"},
      {AppError::server("Request failed: 500"), "Server error: Request failed: 500"},
      {AppError::internal("Folder does not exist"), "Internal error: Folder does not exist"},
      {AppError::no_folder_selected(), "No folder selected"},
      {AppError::session_expired(), "Session expired"},
      {AppError::sync_failed("disk full"), "Sync failed: disk full"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

// The cause says what the user can act on: a timeout, a decoder's detail.
TEST(AppErrorTest, FromAClientErrorCarriesItsCauses) {
  // context wraps the error, so the newest text comes first in the chain and the original cause
  // last; `what` goes before both.
  const Error cause = Error("disk I/O error").context("Failed to write row");
  EXPECT_EQ(AppError::from(AppError::Kind::Server, cause).display(), "Server error: Failed to write row: disk I/O error");
  EXPECT_EQ(AppError::from(AppError::Kind::Internal, cause, "Failed to open index").display(),
            "Internal error: Failed to open index: Failed to write row: disk I/O error");
}

// A command that expected the service to fail may fail here first.
TEST(AppErrorTest, ALocalSystemFailureIsInternalWhereAServerOneWasExpected) {
  // The error code lies beneath a context, so the conversion has to look through the causes to
  // find it.
  const Error full = os_error_from_errno(ENOSPC).context("Failed to save");
  EXPECT_EQ(AppError::from(AppError::Kind::Server, full).display(),
            "Internal error: Failed to save: No space left on device (os error 28)");
  // The same cause leaves SyncFailed as it is, because only Server is rewritten.
  EXPECT_EQ(AppError::from(AppError::Kind::SyncFailed, full).display(),
            "Sync failed: Failed to save: No space left on device (os error 28)");
}

Result<int> failing() { return fail("no such table: files"); }

AppResult<int> converted() {
  // On failure TRY_MAP returns the converted error from this function at once, so the addition is
  // not reached.
  const int value = TRY_MAP(failing(), AppError::as(AppError::Kind::SyncFailed, "Failed to read index"));
  return value + 1;
}

TEST(AppErrorTest, TryMapReturnsTheConvertedError) {
  auto outcome = converted();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().display(), "Sync failed: Failed to read index: no such table: files");
}

TEST(AppErrorTest, ReachesThePageAsAJsonString) {
  EXPECT_EQ(AppError::internal("Folder does not exist").to_json(), R"("Internal error: Folder does not exist")");
  EXPECT_EQ(AppError::no_folder_selected().to_json(), R"("No folder selected")");
}

TEST(AppErrorTest, QuotesAndLineBreaksAreEscaped) {
  // The raw literal holds backslashes as characters: the quotes and the line feed must arrive as
  // two-character escapes.
  EXPECT_EQ(AppError::server("Request failed: 409 - {\"error\":\"x\"}\nmore").to_json(),
            R"("Server error: Request failed: 409 - {\"error\":\"x\"}\nmore")");
}

}  // namespace
}  // namespace tavio::app
