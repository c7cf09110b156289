/*
 * Checks the fixed message texts of authentication failures and that their payloads survive
 * wrapping. Each failure is turned into an Error, given a context and searched for again by type.
 * Fatal errors are tested the same way, against errors that only look alike.
 */
#include "auth/auth_error.h"

#include <gtest/gtest.h>

namespace tavio {
namespace {

TEST(AuthFailure, DisplayTexts) {
  const std::pair<AuthFailure, std::string> cases[] = {
      {AuthFailure::email_exists(), "Email already exists"},
      {AuthFailure::weak_password("too short"), "Weak password: too short"},
      {AuthFailure::invalid_credentials(), "Invalid credentials"},
      {AuthFailure::invalid_refresh_token(), "Invalid refresh token"},
      {AuthFailure::refresh_token_expired(), "Refresh token expired"},
      {AuthFailure::network("connection refused"), "Network error: connection refused"},
      {AuthFailure::server("500"), "Server error: 500"},
  };
  for (const auto& [failure, text] : cases) {
    EXPECT_EQ(failure.display(), text);
    Error error = failure.to_error();
    EXPECT_EQ(error.message(), text);
    Error wrapped = error.context("Sign-in failed");
    const AuthFailure* carried = wrapped.find<AuthFailure>();
    // Stops the test before the null pointer would be used below.
    ASSERT_NE(carried, nullptr) << text;
    EXPECT_EQ(carried->kind(), failure.kind());
    EXPECT_EQ(carried->detail(), failure.detail());
  }
}

TEST(FatalAuthError, RecognisedByTypeNotByText) {
  Error fatal = FatalAuthError{}.to_error();
  EXPECT_EQ(fatal.message(), "Session expired. Please run `tavio login` again.");
  EXPECT_TRUE(is_fatal_auth_error(fatal));
  // Two layers of context must not hide the payload.
  EXPECT_TRUE(is_fatal_auth_error(fatal.context("Full sync failed").context("Sync failed")));

  // The same words without the payload are not fatal, and neither is a payload of another type.
  EXPECT_FALSE(is_fatal_auth_error(Error(FatalAuthError::kDisplay)));
  EXPECT_FALSE(is_fatal_auth_error(AuthFailure::refresh_token_expired().to_error()));
  EXPECT_FALSE(is_fatal_auth_error(Error("Request failed: 401 - ").context("Sync failed")));
}

}  // namespace
}  // namespace tavio
