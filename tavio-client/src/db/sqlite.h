#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "db/write_turns.h"

// A thin owning layer over the SQLite C API. Every failure is an Error whose
// message is SQLite's own; column reads are strict: a NULL or a value of
// another storage class than the one asked for is a conversion error.
namespace tavio::db {

class Statement {
 public:
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Positional parameters, counted from 1.
  Result<void> bind(int index, int64_t value);
  Result<void> bind(int index, std::string_view text);
  Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Result<void> bind(int index, std::optional<int64_t> value);
  Result<void> bind(int index, std::nullopt_t);

  // Binds the arguments to parameters 1, 2, ...
  template <class... Args>
  Result<void> bind_all(const Args&... args) {
    Result<void> result;
    int index = 0;
    ((result = result ? bind(++index, args) : result), ...);
    return result;
  }

  // True when a row is ready, false when the statement has run to its end.
  Result<bool> step();

  // Makes the statement ready to run again, its parameters unbound.
  void reset();

  // Columns are counted from 0.
  Result<std::string> text(int column) const;
  Result<int64_t> integer(int column) const;
  Result<int32_t> int32(int column) const;
  Result<std::optional<int64_t>> optional_integer(int column) const;

  // The row's columns 0, 1, ... as `Ts` (std::string, int64_t, int32_t or
  // std::optional<int64_t>); the first that does not convert fails the read.
  template <class... Ts>
  Result<std::tuple<Ts...>> columns() const {
    return read_columns<Ts...>(std::index_sequence_for<Ts...>{});
  }

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  template <class T>
  Result<T> column(int index) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return text(index);
    } else if constexpr (std::is_same_v<T, int64_t>) {
      return integer(index);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      return int32(index);
    } else {
      static_assert(std::is_same_v<T, std::optional<int64_t>>, "no column read for this type");
      return optional_integer(index);
    }
  }

  template <class... Ts, std::size_t... I>
  Result<std::tuple<Ts...>> read_columns(std::index_sequence<I...>) const {
    std::tuple<Result<Ts>...> reads{column<Ts>(static_cast<int>(I))...};
    std::optional<Error> error;
    ((error = error ? error : std::get<I>(reads) ? std::nullopt : std::optional<Error>(std::get<I>(reads).error())),
     ...);
    if (error) return fail(std::move(*error));
    return std::tuple<Ts...>{std::move(*std::get<I>(reads))...};
  }
  Error error() const;
  Error conversion_error(int column) const;

  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // `path` is UTF-8; `flags` are sqlite3_open_v2's.
  static Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // A statement that finds the database locked tries again for this long
  // before it fails.
  void set_busy_timeout(int milliseconds);

  // From now on this connection's writes (statements that are not read-only,
  // batches and transactions) take turns with those of the other connections
  // of this process to the same file that do so: see WriteTurns.
  void take_write_turns();

  // For reads: a statement run from here takes no write turn.
  Result<Statement> prepare(std::string_view sql);

  // Runs every statement of `sql` in turn; statements before a failing one
  // stay applied.
  Result<void> execute_batch(const std::string& sql);

  // Binds the arguments to `sql` and runs it to its end. Like the queries
  // below, it prepares the statement on its first run and keeps it for the
  // next ones on this connection: a statement repeated per row costs no
  // compile each time.
  template <class... Args>
  Result<void> execute(std::string_view sql, const Args&... args) {
    auto stmt = TRY(kept(sql, args...));
    while (true) {
      auto row = TRY(stmt->step());
      if (!row) return {};
    }
  }

  // The first row read by `read_row` (a callable `Result<T>(const Statement&)`),
  // or none when the statement yields no row.
  template <class ReadRow, class... Args>
  auto query_optional(std::string_view sql, ReadRow read_row, const Args&... args)
      -> Result<std::optional<typename std::invoke_result_t<ReadRow, const Statement&>::value_type>> {
    auto stmt = TRY(kept(sql, args...));
    auto row = TRY(stmt->step());
    if (!row) return std::nullopt;
    auto value = TRY(read_row(*stmt));
    return value;
  }

  // Every row; one that fails to convert fails the whole list.
  template <class ReadRow, class... Args>
  auto query_all(std::string_view sql, ReadRow read_row, const Args&... args)
      -> Result<std::vector<typename std::invoke_result_t<ReadRow, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<ReadRow, const Statement&>::value_type;
    auto stmt = TRY(kept(sql, args...));
    std::vector<T> rows;
    while (true) {
      auto row = TRY(stmt->step());
      if (!row) return rows;
      auto value = TRY(read_row(*stmt));
      rows.push_back(std::move(value));
    }
  }

  sqlite3* handle() const { return db_; }

 private:
  struct BusyWait {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point since{};
  };

  explicit Connection(sqlite3* db) : db_(db) {}

  friend class Transaction;

  // Resets a kept statement when its run ends, however it ends, then gives
  // back the write turn it ran in, if any.
  class KeptStatement {
   public:
    KeptStatement(Statement* stmt, std::optional<WriteTurns::Turn> turn) : stmt_(stmt), turn_(std::move(turn)) {}
    KeptStatement(KeptStatement&& other) noexcept
        : stmt_(std::exchange(other.stmt_, nullptr)), turn_(std::move(other.turn_)) {}
    KeptStatement& operator=(KeptStatement&&) = delete;
    ~KeptStatement() {
      if (stmt_ != nullptr) stmt_->reset();
    }
    Statement* operator->() const { return stmt_; }
    Statement& operator*() const { return *stmt_; }

   private:
    Statement* stmt_;
    std::optional<WriteTurns::Turn> turn_;
  };

  // The kept statement of `sql` with the arguments bound, in a write turn
  // when it writes; prepared now when it is not kept yet. One run at a time:
  // a callback must not run the same text on this connection.
  template <class... Args>
  Result<KeptStatement> kept(std::string_view sql, const Args&... args) {
    Statement* stmt = TRY(prepared(sql));
    KeptStatement run(stmt, turn_for(*stmt));
    TRY(run->bind_all(args...));
    return run;
  }
  Result<Statement*> prepared(std::string_view sql);
  // A write turn for what is about to run outside a transaction of this
  // connection (inside one, the transaction holds the turn); none for a
  // connection that takes no turns.
  std::optional<WriteTurns::Turn> write_turn();
  // The same, for a statement that writes.
  std::optional<WriteTurns::Turn> turn_for(const Statement& stmt);
  void close();

  sqlite3* db_;
  // The busy handler's state; the handler holds its address.
  std::unique_ptr<BusyWait> busy_wait_;
  std::shared_ptr<WriteTurns> turns_;
  // By SQL text; finalized before the connection closes.
  std::unordered_map<std::string, Statement> prepared_;
};

// A write transaction taken with BEGIN IMMEDIATE, so that the write lock is
// waited for (its write turn, then the busy timeout) up front rather than
// failing midway. Rolled back when dropped uncommitted; the turn is held
// until it ends.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);

  Transaction(Transaction&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)), turn_(std::move(other.turn_)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  Transaction(Connection* conn, std::optional<WriteTurns::Turn> turn) : conn_(conn), turn_(std::move(turn)) {}

  Connection* conn_;
  std::optional<WriteTurns::Turn> turn_;
};

}  // namespace tavio::db
