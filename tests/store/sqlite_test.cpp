#include "store/sqlite.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace qw::sql {
namespace {

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(db_.Open(dir_.path() / "t.db", kOpenReadWrite | kOpenCreate, &error)) << error;
    ASSERT_TRUE(db_.Exec("CREATE TABLE t(v BLOB)", &error)) << error;
  }
  std::int64_t Rows() {
    Statement count;
    std::string error;
    EXPECT_TRUE(count.Prepare(db_, "SELECT count(*) FROM t", &error)) << error;
    EXPECT_EQ(count.Step(), Statement::Result::Row);
    return count.ColumnInt64(0);
  }
  test::TempDir dir_;
  Connection db_;
};

TEST_F(SqliteTest, BytesComeBackAsTheyWentInAndEmptyIsNotNull) {
  Statement insert, select;
  std::string error;
  ASSERT_TRUE(insert.Prepare(db_, "INSERT INTO t VALUES(?1)", &error)) << error;
  ASSERT_TRUE(select.Prepare(db_, "SELECT v, typeof(v), length(v) FROM t WHERE v = ?1", &error))
      << error;
  const std::string values[] = {"", std::string("a\0b", 3), "\x80\xFF", "ab\x81", "\xEF\xBB\xBF"};
  for (const std::string& value : values) {
    // Run twice: a kept statement is reset and bound anew each time.
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(insert.BindBytes(1, value));
      EXPECT_EQ(insert.Step(), Statement::Result::Done);
      insert.Reset();
    }
    ASSERT_TRUE(select.BindBytes(1, value));
    ASSERT_EQ(select.Step(), Statement::Result::Row) << ::testing::PrintToString(value);
    EXPECT_EQ(select.ColumnBytes(0), value);
    EXPECT_EQ(select.ColumnBytes(1), "blob");
    EXPECT_EQ(select.ColumnInt64(2), static_cast<std::int64_t>(value.size()));
    EXPECT_EQ(select.Step(), Statement::Result::Row);  // the second copy
    EXPECT_EQ(select.Step(), Statement::Result::Done);
    select.Reset();
  }
  EXPECT_EQ(Rows(), 10);
}

TEST_F(SqliteTest, ATransactionRollsBackUnlessCommitted) {
  std::string error;
  {
    Transaction transaction(db_, &error);
    ASSERT_TRUE(transaction.Active()) << error;
    ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES(x'01')", &error)) << error;
  }
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(db_.InAutocommit());
  {
    Transaction transaction(db_, &error);
    ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES(x'02')", &error)) << error;
    EXPECT_TRUE(transaction.Commit(&error)) << error;
  }
  EXPECT_EQ(Rows(), 1);

  // A COMMIT that fails leaves the transaction open; the guard still ends it.
  ASSERT_TRUE(
      db_.Exec("PRAGMA foreign_keys = ON; CREATE TABLE parent(id INTEGER PRIMARY KEY);"
               "CREATE TABLE child(p REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)",
               &error))
      << error;
  {
    Transaction transaction(db_, &error);
    ASSERT_TRUE(db_.Exec("INSERT INTO t VALUES(x'03'); INSERT INTO child VALUES(7)", &error));
    EXPECT_FALSE(transaction.Commit(&error));
    EXPECT_NE(error.find("FOREIGN KEY"), std::string::npos) << error;
    EXPECT_FALSE(db_.InAutocommit());
  }
  EXPECT_TRUE(db_.InAutocommit());
  EXPECT_EQ(Rows(), 1);

  // A second BEGIN inside the first fails and the first goes on.
  Transaction outer(db_, &error);
  Transaction inner(db_, &error);
  EXPECT_FALSE(inner.Active());
  EXPECT_NE(error.find("within a transaction"), std::string::npos) << error;
  EXPECT_TRUE(outer.Commit(&error)) << error;
}

TEST_F(SqliteTest, FailuresAreReportedAsTextsNotThrown) {
  std::string error;
  Statement bad;
  EXPECT_FALSE(bad.Prepare(db_, "SELEC 1", &error));
  EXPECT_NE(error.find("syntax error"), std::string::npos) << error;
  EXPECT_FALSE(bad.Prepare(db_, "SELECT 1; SELECT 2", &error));  // a kept statement is one
  EXPECT_EQ(bad.Step(), Statement::Result::Failed);
  EXPECT_FALSE(bad.BindBytes(1, "x"));

  Statement insert;
  ASSERT_TRUE(insert.Prepare(db_, "INSERT INTO t VALUES(?1)", &error));
  EXPECT_FALSE(insert.BindBytes(2, "x"));  // no such parameter
  EXPECT_FALSE(db_.Exec("INSERT INTO nowhere VALUES(1)", &error));
  EXPECT_NE(error.find("no such table"), std::string::npos) << error;
  ASSERT_TRUE(db_.Exec("CREATE TABLE u(v NOT NULL)", &error));
  Statement null;
  ASSERT_TRUE(null.Prepare(db_, "INSERT INTO u VALUES(NULL)", &error));
  EXPECT_EQ(null.Step(), Statement::Result::Failed);
  EXPECT_NE(null.ErrorMessage().find("NOT NULL"), std::string::npos) << null.ErrorMessage();
  EXPECT_EQ(null.ErrorCode() & 0xFF, 19);  // SQLITE_CONSTRAINT

  Connection missing;
  EXPECT_FALSE(
      missing.Open(dir_.path() / "no" / "such" / "t.db", kOpenReadWrite | kOpenCreate, &error));
  EXPECT_NE(error.find("unable to open"), std::string::npos) << error;
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Exec("SELECT 1", &error));
}

}  // namespace
}  // namespace qw::sql
