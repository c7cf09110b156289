#include "db/sqlite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace tavio::db {
namespace {

Connection memory_db() {
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn);
  return std::move(*conn);
}

TEST(SqliteColumns, ReadsAreStrict) {
  auto conn = memory_db();
  auto stmt = conn.prepare("SELECT NULL, 'text', 42, 1.5, 3000000000");
  ASSERT_TRUE(stmt);
  ASSERT_EQ(stmt->step(), true);

  EXPECT_FALSE(stmt->text(0));
  EXPECT_FALSE(stmt->integer(0));
  EXPECT_EQ(stmt->optional_integer(0).value(), std::nullopt);
  EXPECT_EQ(stmt->text(1).value(), "text");
  EXPECT_FALSE(stmt->integer(1));
  EXPECT_FALSE(stmt->optional_integer(1));
  EXPECT_EQ(stmt->integer(2).value(), 42);
  EXPECT_EQ(stmt->int32(2).value(), 42);
  EXPECT_FALSE(stmt->text(2));
  EXPECT_FALSE(stmt->integer(3));
  EXPECT_EQ(stmt->integer(4).value(), 3000000000);
  EXPECT_FALSE(stmt->int32(4));
  EXPECT_EQ(stmt->text(0).error().message(), "Invalid column type Null at index: 0, name: NULL");
}

TEST(SqliteColumns, ARowReadsAsItsTypesOrFailsAtTheFirstColumnThatDoesNot) {
  auto conn = memory_db();
  auto good = conn.prepare("SELECT 'a', 7, 1, NULL");
  ASSERT_TRUE(good);
  ASSERT_EQ(good->step(), true);
  auto row = good->columns<std::string, int64_t, int32_t, std::optional<int64_t>>();
  ASSERT_TRUE(row) << row.error().message();
  EXPECT_EQ(*row, std::make_tuple(std::string("a"), int64_t{7}, int32_t{1}, std::optional<int64_t>()));

  auto bad = conn.prepare("SELECT 'a', 'b' AS second, NULL AS third");
  ASSERT_TRUE(bad);
  ASSERT_EQ(bad->step(), true);
  auto failed = bad->columns<std::string, int64_t, std::string>();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Invalid column type Text at index: 1, name: second");
}

TEST(SqliteStatements, PositionalParametersAndErrors) {
  auto conn = memory_db();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)"));
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?, ?)", "a", int64_t{1}));
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?, ?)", std::string("b"), std::optional<int64_t>{}));

  auto read = [](const Statement& s) { return s.optional_integer(0); };
  EXPECT_EQ(conn.query_optional("SELECT v FROM t WHERE k = ?", read, "a").value(), std::optional<int64_t>(1));
  EXPECT_EQ(conn.query_optional("SELECT v FROM t WHERE k = ?", read, "b").value(),
            std::optional<std::optional<int64_t>>(std::in_place, std::nullopt));
  EXPECT_EQ(conn.query_optional("SELECT v FROM t WHERE k = ?", read, "zz").value(), std::nullopt);

  auto duplicate = conn.execute("INSERT INTO t VALUES (?, ?)", "a", int64_t{2});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "UNIQUE constraint failed: t.k");
  auto bad_sql = conn.query_all("SELECT nope FROM t", read);
  ASSERT_FALSE(bad_sql);
  EXPECT_EQ(bad_sql.error().message(), "no such column: nope");
}

// A statement is kept for the next run of the same text: each run starts
// afresh with only its own arguments bound, also after one that failed.
TEST(SqliteStatements, AKeptStatementRunsAgainWithOnlyItsOwnArguments) {
  auto conn = memory_db();
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER)"));
  constexpr const char* kInsert = "INSERT INTO t VALUES (?, ?)";
  ASSERT_TRUE(conn.execute(kInsert, "a", int64_t{1}));
  auto duplicate = conn.execute(kInsert, "a", int64_t{2});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "UNIQUE constraint failed: t.k");
  ASSERT_TRUE(conn.execute(kInsert, "b"));  // no value this time: NULL, not the last one's
  ASSERT_TRUE(conn.execute("UPDATE t SET v = v + 10"));
  ASSERT_TRUE(conn.execute("UPDATE t SET v = v + 10"));

  auto rows = conn.query_all("SELECT k, v FROM t ORDER BY k",
                             [](const Statement& s) { return s.columns<std::string, std::optional<int64_t>>(); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::tuple<std::string, std::optional<int64_t>>>{{"a", 21}, {"b", std::nullopt}}));
  // A query that stopped at its first row starts from the first row again.
  for (int run = 0; run < 2; ++run) {
    auto first = conn.query_optional("SELECT k FROM t ORDER BY k", [](const Statement& s) { return s.text(0); });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::optional<std::string>("a")) << run;
  }
}

// Written ahead, a statement left mid-run would keep its read snapshot and
// hide later writes of other connections from every read on its own. Each
// way a kept query can end lets go of it: stopped at its first row, a row
// that fails to convert (first or later), arguments that fail to bind.
TEST(SqliteStatements, AKeptQueryHoldsNoSnapshotAfterItReturns) {
  testing::TempDir dir;
  const std::string path = (dir / "t.db").string();
  constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  auto reader = Connection::open(path, kFlags);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->execute("PRAGMA journal_mode=WAL"));
  ASSERT_TRUE(reader->execute_batch("CREATE TABLE t (k TEXT, v INTEGER); INSERT INTO t VALUES ('a', 1), ('b', NULL)"));
  auto writer = Connection::open(path, kFlags);
  ASSERT_TRUE(writer);

  auto text = [](const Statement& s) { return s.text(0); };
  auto value = [](const Statement& s) { return s.integer(1); };
  int64_t rows = 2;
  auto write_then_count = [&](const char* after) {
    ASSERT_TRUE(writer->execute("INSERT INTO t VALUES ('c', 3)")) << after;
    ++rows;
    auto count = reader->query_optional("SELECT count(*) FROM t", [](const Statement& s) { return s.integer(0); });
    ASSERT_TRUE(count) << after;
    EXPECT_EQ(*count, std::optional<int64_t>(rows)) << after;
  };

  ASSERT_TRUE(reader->query_optional("SELECT k FROM t ORDER BY k", text));
  write_then_count("a query stopped at its first row");
  ASSERT_FALSE(reader->query_optional("SELECT k, v FROM t WHERE v IS NULL", value));
  write_then_count("a first row that failed to convert");
  ASSERT_FALSE(reader->query_all("SELECT k, v FROM t ORDER BY k", value));
  write_then_count("a later row that failed to convert");
  ASSERT_FALSE(reader->query_all("SELECT k FROM t WHERE k > ?", text, "a", "b"));
  write_then_count("arguments that failed to bind");
}

TEST(SqliteTransactions, DroppedTransactionRollsBack) {
  testing::TempDir dir;
  auto conn = Connection::open((dir / "t.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (v INTEGER)"));
  {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (1)"));
  }
  {
    auto tx = Transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(tx->commit());
  }
  auto values = conn->query_all("SELECT v FROM t", [](const Statement& s) { return s.integer(0); });
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, std::vector<int64_t>{2});
}

// Connections to one file that take turns, with a busy timeout far shorter
// than the writes they wait behind.
struct TurnTakers {
  static constexpr int kBusyMs = 50;

  explicit TurnTakers(const testing::TempDir& dir) : path((dir / "t.db").string()) {
    auto first = open();
    EXPECT_TRUE(first.execute("PRAGMA journal_mode=WAL"));
    EXPECT_TRUE(first.execute_batch("CREATE TABLE t (v INTEGER)"));
  }
  Connection open(bool takes_turns = true) const {
    auto conn = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(conn);
    conn->set_busy_timeout(kBusyMs);
    if (takes_turns) conn->take_write_turns();
    return std::move(*conn);
  }
  int64_t rows() const {
    auto conn = open();
    return conn.query_optional("SELECT count(*) FROM t", [](const Statement& s) { return s.integer(0); })
        .value()
        .value_or(-1);
  }
  std::string path;
};

// A transaction that lasts many busy timeouts: the other connections of the
// process wait their turns, however long, and none fails "database is
// locked".
TEST(SqliteWriteTurns, ConnectionsOfTheProcessWaitForEachOthersTransactions) {
  testing::TempDir dir;
  TurnTakers file(dir);
  auto holder = file.open();
  auto tx = Transaction::begin(holder);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(holder.execute("INSERT INTO t VALUES (0)"));

  constexpr int kWriters = 4;
  std::vector<std::future<Result<void>>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::async(std::launch::async, [&file, i]() -> Result<void> {
      auto conn = file.open();
      TRY(conn.execute("INSERT INTO t VALUES (?)", int64_t{i}));
      auto batch = TRY(Transaction::begin(conn));
      TRY(conn.execute("INSERT INTO t VALUES (?)", int64_t{i}));
      return batch.commit();
    }));
  }
  // Ten busy timeouts: every writer waits still.
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * TurnTakers::kBusyMs));
  for (auto& writer : writers) EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_TRUE(tx->commit());
  for (auto& writer : writers) {
    auto written = writer.get();
    EXPECT_TRUE(written) << written.error().chain();
  }
  EXPECT_EQ(file.rows(), 1 + 2 * kWriters);
}

// A lock that a connection outside the turns holds (another process) fails
// a write after the busy timeout, and the turn passes on: the next writer
// is not kept waiting behind the failed one.
TEST(SqliteWriteTurns, ALockHeldOutsideTheTurnsFailsAfterTheBusyTimeout) {
  testing::TempDir dir;
  TurnTakers file(dir);
  auto other_program = file.open(false);
  ASSERT_TRUE(other_program.execute_batch("BEGIN IMMEDIATE; INSERT INTO t VALUES (0)"));

  for (int i = 0; i < 2; ++i) {
    auto written = std::async(std::launch::async, [&file] { return file.open().execute("INSERT INTO t VALUES (1)"); });
    ASSERT_EQ(written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    auto result = written.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "database is locked");
  }
  ASSERT_TRUE(other_program.execute_batch("COMMIT"));
  EXPECT_TRUE(file.open().execute("INSERT INTO t VALUES (2)"));
  EXPECT_EQ(file.rows(), 2);
}

// The thread that holds the turn writes through a second connection: that
// write meets the lock and fails after the busy timeout instead of waiting
// for a turn its own thread holds.
TEST(SqliteWriteTurns, TheHoldersOwnSecondConnectionFailsRatherThanHangs) {
  testing::TempDir dir;
  TurnTakers file(dir);
  auto first = file.open();
  auto second = file.open();
  auto tx = Transaction::begin(first);
  ASSERT_TRUE(tx);
  auto result = second.execute("INSERT INTO t VALUES (1)");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "database is locked");
  ASSERT_TRUE(first.execute("INSERT INTO t VALUES (2)"));
  ASSERT_TRUE(tx->commit());
  EXPECT_TRUE(second.execute("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(file.rows(), 2);
}

}  // namespace
}  // namespace tavio::db
