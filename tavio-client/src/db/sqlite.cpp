/*
 * Wraps SQLite's C interface in owning types that report failure through Result. A Connection
 * prepares Statements, which are bound, stepped, read by column and reset; a Transaction runs from
 * BEGIN IMMEDIATE to COMMIT and rolls back if dropped while open. Once take_write_turns has been
 * called on a database with a file, writes also take a turn from WriteTurns, before SQLite's own
 * lock. A turn covers one batch or a whole transaction.
 */
#include "db/sqlite.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace tavio::db {
namespace {

std::string_view storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// SQLite keeps only the message of the latest call on a connection, so this must run before
// another call replaces it.
Error connection_error(sqlite3* db) { return Error(sqlite3_errmsg(db)); }

Result<void> check(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return {};
  return fail(connection_error(db));
}

}  // namespace

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

// After being moved from by assignment a statement holds null, which sqlite3_finalize ignores.
Statement::~Statement() { sqlite3_finalize(stmt_); }

Error Statement::error() const { return connection_error(sqlite3_db_handle(stmt_)); }

Error Statement::conversion_error(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return Error(fmt::format("Invalid column type {} at index: {}, name: {}",
                           storage_class_name(sqlite3_column_type(stmt_, column)), column, name ? name : ""));
}

// Parameters count from 1, while the columns read further down count from 0.
Result<void> Statement::bind(int index, int64_t value) {
  return check(sqlite3_db_handle(stmt_), sqlite3_bind_int64(stmt_, index, value));
}

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may end before the
// statement is stepped.
Result<void> Statement::bind(int index, std::string_view text) {
  return check(sqlite3_db_handle(stmt_),
               sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, std::optional<int64_t> value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Result<void> Statement::bind(int index, std::nullopt_t) {
  return check(sqlite3_db_handle(stmt_), sqlite3_bind_null(stmt_, index));
}

Result<bool> Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return fail(error());
  }
}

// sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not bound
// again is then NULL instead of the last run's value.
void Statement::reset() {
  // The step's own error has been reported already.
  (void)sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// The type is tested first because sqlite3_column_text would quietly turn a number into text. The
// length comes from SQLite, so a NUL inside the text doesn't cut it short.
Result<std::string> Statement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return fail(conversion_error(column));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

Result<int64_t> Statement::integer(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return fail(conversion_error(column));
  return sqlite3_column_int64(stmt_, column);
}

// Refuses what doesn't fit instead of wrapping: 2147483648, one above the maximum, is an error and
// not a negative number.
Result<int32_t> Statement::int32(int column) const {
  auto value = TRY(integer(column));
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return fail(fmt::format("Integral value out of range at index {}: {}", column, value));
  }
  return static_cast<int32_t>(value);
}

// Only NULL gives an empty optional; text, a real or a blob is still a conversion error.
Result<std::optional<int64_t>> Statement::optional_integer(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  auto value = TRY(integer(column));
  return value;
}

Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // A failed open usually still hands out a handle that must be closed, and its message has to
    // be read before that.
    sqlite3_close(db);
    return fail(std::move(error));
  }
  return Connection(db);
}

// SQLite holds the bare address of the BusyWait. Moving the unique_ptr leaves that object where it
// is, so the busy handler goes on working.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      busy_wait_(std::move(other.busy_wait_)),
      turns_(std::move(other.turns_)),
      prepared_(std::move(other.prepared_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    busy_wait_ = std::move(other.busy_wait_);
    turns_ = std::move(other.turns_);
    prepared_ = std::move(other.prepared_);
  }
  return *this;
}

Connection::~Connection() { close(); }

// A statement left unfinalized would keep the connection open.
void Connection::close() {
  prepared_.clear();
  sqlite3_close(db_);
}

// SQLite's own handler sleeps ever longer, up to 100 ms, between tries and
// so keeps missing the short moments in which a writer that works in many
// small transactions lets go of the lock. This one tries every millisecond,
// and counts the time itself: a sleep often lasts longer than asked.
void Connection::set_busy_timeout(int milliseconds) {
  busy_wait_ = std::make_unique<BusyWait>(BusyWait{std::chrono::milliseconds(milliseconds)});
  auto wait = [](void* state, int tries) -> int {
    auto& busy = *static_cast<BusyWait*>(state);
    const auto now = std::chrono::steady_clock::now();
    // `tries` is 0 at the first call of each wait, so every wait gets the full limit.
    if (tries == 0) busy.since = now;
    // Answering 0 makes SQLite give up with a busy error; a limit of 0 ms does so at the first
    // call, without sleeping.
    if (now - busy.since >= busy.limit) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  };
  sqlite3_busy_handler(db_, wait, busy_wait_.get());
}

void Connection::take_write_turns() {
  const char* file = sqlite3_db_filename(db_, "main");
  // A database in memory or in a temporary file has no other connection.
  if (file != nullptr && file[0] != '\0') turns_ = WriteTurns::of_file(file);
}

// Autocommit is off inside an open transaction, and then no further turn is taken:
// Transaction::begin asked for one before BEGIN.
std::optional<WriteTurns::Turn> Connection::write_turn() {
  if (!turns_ || sqlite3_get_autocommit(db_) == 0) return std::nullopt;
  return std::optional<WriteTurns::Turn>(std::in_place, turns_);
}

std::optional<WriteTurns::Turn> Connection::turn_for(const Statement& stmt) {
  if (sqlite3_stmt_readonly(stmt.stmt_)) return std::nullopt;
  return write_turn();
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(connection_error(db_));
  return Statement(stmt);
}

// Kept by exact text, so a different spacing is a second entry. The connection owns the statement:
// the pointer ends at close, and each caller with the same text shares its bindings and position.
Result<Statement*> Connection::prepared(std::string_view sql) {
  if (auto kept = prepared_.find(std::string(sql)); kept != prepared_.end()) return &kept->second;
  auto stmt = TRY(prepare(sql));
  return &prepared_.emplace(std::string(sql), std::move(stmt)).first->second;
}

Result<void> Connection::execute_batch(const std::string& sql) {
  std::optional<WriteTurns::Turn> turn = write_turn();
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  Error error(message ? message : sqlite3_errstr(rc));
  // The message was allocated by SQLite and has to be freed by it.
  sqlite3_free(message);
  return fail(std::move(error));
}

// The turn comes before BEGIN IMMEDIATE, which claims the write lock at once rather than at the
// first write. If BEGIN fails, the local `turn` is given back on return.
Result<Transaction> Transaction::begin(Connection& conn) {
  std::optional<WriteTurns::Turn> turn = conn.write_turn();
  TRY(conn.execute("BEGIN IMMEDIATE"));
  return Transaction(&conn, std::move(turn));
}

// Members are destroyed after this body, so `turn_` is still held during the rollback.
Transaction::~Transaction() {
  // Only an open transaction is rolled back; SQLite may already have ended
  // it after an I/O or full-disk error.
  if (conn_ != nullptr && sqlite3_get_autocommit(conn_->handle()) == 0) (void)conn_->execute_batch("ROLLBACK");
}

// Not to be called again after success, which clears `conn_`. The turn is given back only once
// COMMIT is through, so the next writer doesn't start while this one still holds the lock.
Result<void> Transaction::commit() {
  auto committed = conn_->execute("COMMIT");
  // A busy COMMIT leaves the transaction open; the destructor rolls it back.
  if (committed) {
    conn_ = nullptr;
    turn_.reset();
  }
  return committed;
}

}  // namespace tavio::db
