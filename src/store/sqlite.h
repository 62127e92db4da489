// A thin owner of SQLite handles. Texts travel as BLOBs, so GBK bytes (and any other bytes)
// come back exactly as they went in. Nothing here throws: a failed call returns false (or
// Step::Failed) and the reason is read from the connection or statement at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace qw::sql {

// SQLITE_OPEN_* values, so that callers need not include sqlite3.h.
inline constexpr int kOpenReadWrite = 0x02;
inline constexpr int kOpenCreate = 0x04;

class Connection {
 public:
  Connection() = default;
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens file with the kOpen* flags, for use by one thread at a time. Extended result codes
  // are on. Returns false with error set when it cannot.
  bool Open(const std::filesystem::path& file, int flags, std::string* error);
  // Statements prepared on the connection must be finalized first.
  void Close();
  bool IsOpen() const { return db_ != nullptr; }

  // Runs one or more statements, dropping any rows they give.
  bool Exec(const char* sql, std::string* error);

  // The last failed call's extended result code and message.
  int ErrorCode() const;
  std::string ErrorMessage() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t Changes() const;
  // False while a transaction is open.
  bool InAutocommit() const;

  sqlite3* Handle() const { return db_; }
  // Whether a call on the connection or its statements found the file damaged since it was
  // opened (SQLITE_CORRUPT or SQLITE_NOTADB).
  bool DamageMet() const { return damageMet_; }
  void NoteResult(int code);

 private:
  sqlite3* db_ = nullptr;
  bool damageMet_ = false;
};

// A prepared statement, kept and reused: Reset readies it for the next run.
class Statement {
 public:
  Statement() = default;
  ~Statement() { Finalize(); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares one statement for repeated use. Returns false with error set when it cannot.
  bool Prepare(Connection& connection, std::string_view sql, std::string* error);
  void Finalize();

  // Parameters count from 1. Bytes are copied; empty bytes are an empty BLOB, never NULL.
  bool BindBytes(int index, std::string_view bytes);
  bool BindInt64(int index, std::int64_t value);

  enum class Result { Row, Done, Failed };
  Result Step();
  // Columns count from 0. A NULL reads as empty bytes or 0.
  std::string ColumnBytes(int column) const;
  std::int64_t ColumnInt64(int column) const;

  // Ends the run and clears the bindings.
  void Reset();

  int ErrorCode() const;
  std::string ErrorMessage() const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  Connection* connection_ = nullptr;
};

// Resets a statement when the scope ends, so that no read stays open between calls.
class StatementRun {
 public:
  explicit StatementRun(Statement& statement) : statement_(statement) {}
  ~StatementRun() { statement_.Reset(); }
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;

 private:
  Statement& statement_;
};

// BEGIN IMMEDIATE at construction, so that the write lock is taken before any work; rolls
// back at destruction unless Commit succeeded.
class Transaction {
 public:
  Transaction(Connection& connection, std::string* error);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // False when BEGIN failed; error then said why.
  bool Active() const { return active_; }
  bool Commit(std::string* error);

 private:
  Connection& connection_;
  bool active_ = false;
};

}  // namespace qw::sql
