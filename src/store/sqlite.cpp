#include "store/sqlite.h"

#include <sqlite3.h>

namespace qw::sql {

static_assert(kOpenReadWrite == SQLITE_OPEN_READWRITE);
static_assert(kOpenCreate == SQLITE_OPEN_CREATE);

namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Utf8Name(const std::filesystem::path& file) {
  std::u8string name = file.u8string();
  return std::string(name.begin(), name.end());
}

}  // namespace

bool Connection::Open(const std::filesystem::path& file, int flags, std::string* error) {
  Close();
  int code = sqlite3_open_v2(Utf8Name(file).c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    SetError(error, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    Close();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  return true;
}

void Connection::Close() {
  // close_v2 frees the handle even if a statement was left behind, never leaking it.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  damageMet_ = false;
}

void Connection::NoteResult(int code) {
  const int primary = code & 0xFF;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) damageMet_ = true;
}

bool Connection::Exec(const char* sql, std::string* error) {
  if (!db_) {
    SetError(error, "not open");
    return false;
  }
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return true;
  NoteResult(code);
  SetError(error, sqlite3_errmsg(db_));
  return false;
}

int Connection::ErrorCode() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE; }

std::string Connection::ErrorMessage() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }

std::int64_t Connection::Changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

bool Connection::InAutocommit() const { return !db_ || sqlite3_get_autocommit(db_) != 0; }

bool Statement::Prepare(Connection& connection, std::string_view sql, std::string* error) {
  Finalize();
  if (!connection.IsOpen()) {
    SetError(error, "not open");
    return false;
  }
  const char* rest = nullptr;
  int code = sqlite3_prepare_v3(connection.Handle(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &stmt_, &rest);
  if (code != SQLITE_OK || !stmt_) {
    connection.NoteResult(code);
    SetError(error, code != SQLITE_OK ? connection.ErrorMessage() : "no statement");
    Finalize();
    return false;
  }
  if (std::string_view(rest, static_cast<size_t>(sql.data() + sql.size() - rest))
          .find_first_not_of(" \t\r\n;") != std::string_view::npos) {
    SetError(error, "more than one statement");
    Finalize();
    return false;
  }
  connection_ = &connection;
  return true;
}

void Statement::Finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  connection_ = nullptr;
}

bool Statement::BindBytes(int index, std::string_view bytes) {
  // A null pointer would bind NULL, and an empty time is a value, not a missing one.
  static const char kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  return stmt_ &&
         sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::BindInt64(int index, std::int64_t value) {
  return stmt_ && sqlite3_bind_int64(stmt_, index, value) == SQLITE_OK;
}

Statement::Result Statement::Step() {
  if (!stmt_) return Result::Failed;
  const int code = sqlite3_step(stmt_);
  switch (code) {
    case SQLITE_ROW: return Result::Row;
    case SQLITE_DONE: return Result::Done;
    default:
      if (connection_) connection_->NoteResult(code);
      return Result::Failed;
  }
}

std::string Statement::ColumnBytes(int column) const {
  if (!stmt_) return {};
  // The pointer first, then the size: the size call must see the final representation.
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (!data || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::int64_t Statement::ColumnInt64(int column) const {
  return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::ErrorCode() const {
  return stmt_ ? sqlite3_extended_errcode(sqlite3_db_handle(stmt_)) : SQLITE_MISUSE;
}

std::string Statement::ErrorMessage() const {
  return stmt_ ? sqlite3_errmsg(sqlite3_db_handle(stmt_)) : "not prepared";
}

Transaction::Transaction(Connection& connection, std::string* error) : connection_(connection) {
  active_ = connection_.Exec("BEGIN IMMEDIATE", error);
}

Transaction::~Transaction() {
  // A failed COMMIT may already have rolled back on its own (an I/O error, a full disk).
  if (active_ && !connection_.InAutocommit()) connection_.Exec("ROLLBACK", nullptr);
}

bool Transaction::Commit(std::string* error) {
  if (!active_) {
    SetError(error, "no transaction");
    return false;
  }
  if (!connection_.Exec("COMMIT", error)) return false;
  active_ = false;
  return true;
}

}  // namespace qw::sql
