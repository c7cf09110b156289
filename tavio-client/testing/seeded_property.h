#pragma once

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

// RapidCheck under GoogleTest with a seed of the test's own: one drawn case
// per seed, so that each seed is a test of its own and the same case is
// drawn on every run; a failing case is shrunk and printed.
namespace tavio::testing {

// Sequences of commands for the model that `make_model` returns, drawn
// between `fewest` and `most` long; their shrinks may be shorter. The
// generator RapidCheck offers draws from one up to its size.
template <typename MakeModel, typename CommandGen>
auto command_sequences(std::size_t fewest, std::size_t most, MakeModel make_model, CommandGen command_gen) {
  auto sequences = rc::gen::resize(static_cast<int>(most) - 1, rc::state::gen::commands(make_model, command_gen));
  using Sequence = typename decltype(sequences)::ValueType;
  return rc::Gen<Sequence>([=](const rc::Random& random, int size) {
    rc::Random next = random;
    for (;;) {
      rc::Shrinkable<Sequence> drawn = sequences(next.split(), size);
      if (drawn.value().size() >= fewest) return drawn;
    }
  });
}

// Runs `property` once on the case that `seed` draws; a failure fails the
// test with RapidCheck's account of the shrunk case. Shrinking ends at
// `shrink_budget` from the start: later shrinks are not tried, and the
// account says so.
template <typename Property>
void check_with_seed(std::uint64_t seed, std::chrono::seconds shrink_budget, Property property) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(test->test_suite_name()) + "/" + test->name();
  metadata.description = test->name();
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = 1;
  const auto end_of_shrinking = std::chrono::steady_clock::now() + shrink_budget;
  bool cut_short = false;
  auto bounded = [&] {
    if (std::chrono::steady_clock::now() > end_of_shrinking) {
      cut_short = true;
      RC_DISCARD("past the time for shrinking");
    }
    property();
  };
  const rc::detail::TestResult result = rc::detail::checkTestable(bounded, metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream account;
    rc::detail::printResultMessage(result, account);
    ADD_FAILURE() << "seed " << seed << (cut_short ? " (shrinking cut short at its time)" : "") << ": "
                  << account.str();
  }
}

}  // namespace tavio::testing
