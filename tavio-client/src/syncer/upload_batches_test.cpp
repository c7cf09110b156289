/*
 * Checks how records are cut into upload batches, and two small pieces beside that: the upload
 * counters and the text of a batch failure. The split cases build records from bare sizes, run the
 * split and compare the batch lengths with the expected ones. Each run also checks that the
 * batches lie end to end in the input, so a lost or repeated record fails even where the lengths
 * agree.
 */
#include "syncer/upload_batches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syncer/upload_state.h"

namespace tavio {
namespace {

constexpr int64_t kMiB = 1'048'576;

std::vector<FileRecord> records_of_sizes(const std::vector<int64_t>& sizes) {
  std::vector<FileRecord> records;
  for (size_t i = 0; i < sizes.size(); ++i) {
    FileRecord r;
    r.relative_path = "f" + std::to_string(i);
    r.size = sizes[i];
    records.push_back(r);
  }
  return records;
}

// Batch lengths, checking on the way that the batches cover the input in
// order without gaps or repeats.
std::vector<size_t> batch_lengths(const std::vector<FileRecord>& records) {
  auto batches = make_upload_batches(records);
  std::vector<size_t> lengths;
  const FileRecord* next = records.data();
  for (const auto& batch : batches) {
    // Compares addresses, not contents: a batch must begin where the one before it ended.
    EXPECT_EQ(batch.data(), next);
    next += batch.size();
    lengths.push_back(batch.size());
  }
  EXPECT_EQ(next, records.data() + records.size());
  return lengths;
}

TEST(MakeUploadBatches, SplitsByCountAndSize) {
  struct Case {
    const char* name;
    std::vector<int64_t> sizes;
    std::vector<size_t> lengths;
  };
  // In the worked case three files of 30 MiB fill the 90 MiB limit exactly and stay together; 1
  // MiB more opens a new batch, 200 MiB is over the limit and stands alone, and 5 MiB starts
  // afresh.
  const std::vector<Case> cases = {
      {"empty list", {}, {}},
      {"worked case", {30 * kMiB, 30 * kMiB, 30 * kMiB, 1 * kMiB, 200 * kMiB, 5 * kMiB}, {3, 1, 1, 1}},
      {"exactly the byte limit, then one byte", {94'371'840, 1}, {1, 1}},
      {"one byte under the limit, then one byte", {94'371'839, 1}, {2}},
      {"a large file alone", {200 * kMiB}, {1}},
      {"a large file between small ones", {10, 200 * kMiB, 10}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(batch_lengths(records_of_sizes(c.sizes)), c.lengths);
  }
}

TEST(MakeUploadBatches, CountLimitHoldsForTinyAndEmptyFiles) {
  EXPECT_EQ(batch_lengths(records_of_sizes(std::vector<int64_t>(100, 1))), (std::vector<size_t>{100}));
  EXPECT_EQ(batch_lengths(records_of_sizes(std::vector<int64_t>(101, 1))), (std::vector<size_t>{100, 1}));
  // Files of size 0 add nothing towards the byte limit, so the count alone closes these batches.
  EXPECT_EQ(batch_lengths(records_of_sizes(std::vector<int64_t>(201, 0))), (std::vector<size_t>{100, 100, 1}));
  EXPECT_EQ(batch_lengths(records_of_sizes(std::vector<int64_t>(250, 1024))), (std::vector<size_t>{100, 100, 50}));
}

TEST(UploadState, ActiveWhileEitherCounterIsAboveZero) {
  UploadState state;
  EXPECT_FALSE(state.has_active());
  state.pending = 2;
  EXPECT_TRUE(state.has_active());
  state.pending = 0;
  state.in_flight = 1;
  EXPECT_TRUE(state.has_active());
  state.in_flight = 0;
  EXPECT_FALSE(state.has_active());
}

TEST(BatchRequestError, NamesTheFailure) {
  EXPECT_EQ(batch_request_error("timeout").message(), "Batch request failed: timeout");
}

}  // namespace
}  // namespace tavio
