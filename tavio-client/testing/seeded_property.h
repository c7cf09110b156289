#pragma once

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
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

// Runs `check` once on the case that `seed` draws from `cases`; a failure
// fails the test with RapidCheck's account of the shrunk case. A case is
// run once: RapidCheck asks again for the outcome of the case it shows,
// and the answer is remembered. Shrinking ends at `shrink_budget` from the
// start: later shrinks are taken as passing, and the account says so.
template <typename Cases, typename Check>
void check_with_seed(std::uint64_t seed, std::chrono::seconds shrink_budget, Cases cases, Check check) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  rc::detail::TestMetadata metadata;
  metadata.id = std::string(test->test_suite_name()) + "/" + test->name();
  metadata.description = test->name();
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = 1;
  const auto end_of_shrinking = std::chrono::steady_clock::now() + shrink_budget;
  bool cut_short = false;
  std::map<std::string, std::optional<rc::detail::CaseResult>> outcomes;  // by the case as shown
  auto remembered = [&] {
    const auto drawn = *cases;
    const std::string shown = rc::toString(drawn);
    if (auto known = outcomes.find(shown); known != outcomes.end()) {
      if (known->second) throw *known->second;
      return;
    }
    if (std::chrono::steady_clock::now() > end_of_shrinking) {
      cut_short = true;
      return;
    }
    try {
      check(drawn);
      outcomes[shown] = std::nullopt;
    } catch (const rc::detail::CaseResult& result) {
      outcomes[shown] = result;
      throw;
    }
  };
  const rc::detail::TestResult result = rc::detail::checkTestable(remembered, metadata, params);
  if (!result.template is<rc::detail::SuccessResult>()) {
    std::ostringstream account;
    rc::detail::printResultMessage(result, account);
    ADD_FAILURE() << "seed " << seed << (cut_short ? " (shrinking cut short at its time)" : "") << ": "
                  << account.str();
  }
}

}  // namespace tavio::testing
