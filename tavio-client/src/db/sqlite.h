#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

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

  // Columns are counted from 0.
  Result<std::string> text(int column) const;
  Result<int64_t> integer(int column) const;
  Result<int32_t> int32(int column) const;
  Result<std::optional<int64_t>> optional_integer(int column) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Error error() const;
  Error conversion_error(int column) const;

  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // `path` is UTF-8; `flags` are sqlite3_open_v2's.
  static Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void set_busy_timeout(int milliseconds);

  Result<Statement> prepare(std::string_view sql);

  // Runs every statement of `sql` in turn; statements before a failing one
  // stay applied.
  Result<void> execute_batch(const std::string& sql);

  // Prepares `sql`, binds the arguments and runs it to its end.
  template <class... Args>
  Result<void> execute(std::string_view sql, const Args&... args) {
    auto stmt = TRY(prepare(sql));
    TRY(stmt.bind_all(args...));
    while (true) {
      auto row = TRY(stmt.step());
      if (!row) return {};
    }
  }

  // The first row read by `read_row` (a callable `Result<T>(const Statement&)`),
  // or none when the statement yields no row.
  template <class ReadRow, class... Args>
  auto query_optional(std::string_view sql, ReadRow read_row, const Args&... args)
      -> Result<std::optional<typename std::invoke_result_t<ReadRow, const Statement&>::value_type>> {
    auto stmt = TRY(prepare(sql));
    TRY(stmt.bind_all(args...));
    auto row = TRY(stmt.step());
    if (!row) return std::nullopt;
    auto value = TRY(read_row(stmt));
    return value;
  }

  // Every row; one that fails to convert fails the whole list.
  template <class ReadRow, class... Args>
  auto query_all(std::string_view sql, ReadRow read_row, const Args&... args)
      -> Result<std::vector<typename std::invoke_result_t<ReadRow, const Statement&>::value_type>> {
    using T = typename std::invoke_result_t<ReadRow, const Statement&>::value_type;
    auto stmt = TRY(prepare(sql));
    TRY(stmt.bind_all(args...));
    std::vector<T> rows;
    while (true) {
      auto row = TRY(stmt.step());
      if (!row) return rows;
      auto value = TRY(read_row(stmt));
      rows.push_back(std::move(value));
    }
  }

  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_;
};

// The error of the first failed column read, if any: for reading a row
// column by column and failing on the first value that does not convert.
template <class... Ts>
std::optional<Error> first_error(const Result<Ts>&... reads) {
  std::optional<Error> error;
  ((error = error ? error : reads ? std::nullopt : std::optional<Error>(reads.error())), ...);
  return error;
}

// A write transaction taken with BEGIN IMMEDIATE, so that the write lock is
// waited for (under the busy timeout) up front rather than failing midway.
// Rolled back when dropped uncommitted.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& conn);

  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection* conn) : conn_(conn) {}

  Connection* conn_;
};

}  // namespace tavio::db
