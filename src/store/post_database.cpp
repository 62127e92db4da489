#include "store/post_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "discuz/discuz_engine.h"
#include "store/project.h"
#include "text/codepage.h"
#include "text/page_text.h"

namespace qw {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE posts(
  id INTEGER PRIMARY KEY,
  project BLOB NOT NULL CHECK(length(project) > 0),
  address BLOB NOT NULL CHECK(length(address) > 0),
  site BLOB NOT NULL,
  title BLOB NOT NULL,
  time BLOB NOT NULL,
  found INTEGER NOT NULL,
  read INTEGER NOT NULL DEFAULT 0 CHECK(read IN (0, 1)),
  starred INTEGER NOT NULL DEFAULT 0 CHECK(starred IN (0, 1)),
  starred_order INTEGER NOT NULL DEFAULT 0,
  shown INTEGER NOT NULL DEFAULT 1 CHECK(shown IN (0, 1)),
  author BLOB NOT NULL DEFAULT x'',
  posted INTEGER NOT NULL DEFAULT 0,
  first_post BLOB NOT NULL DEFAULT x'',
  watched INTEGER NOT NULL DEFAULT 0 CHECK(watched IN (0, 1)),
  seen_day INTEGER NOT NULL DEFAULT 0,
  UNIQUE(project, address)
);
CREATE INDEX posts_unread ON posts(id) WHERE read = 0;
CREATE INDEX posts_starred ON posts(id) WHERE starred = 1;
CREATE INDEX posts_shown ON posts(id) WHERE shown = 1;
CREATE INDEX posts_shown_by_project ON posts(project, id) WHERE shown = 1;
CREATE TABLE project_ids(
  address BLOB PRIMARY KEY CHECK(length(address) > 0),
  project BLOB NOT NULL UNIQUE CHECK(length(project) > 0)
);
PRAGMA user_version = 6;
)";

// Version 1 kept no order of starring: its starred posts keep the order they were stored in.
constexpr const char* kUpgradeFrom1 = R"(
ALTER TABLE posts ADD COLUMN starred_order INTEGER NOT NULL DEFAULT 0;
UPDATE posts SET starred_order = id WHERE starred = 1;
PRAGMA user_version = 2;
)";

// Version 2 knew posts by their project's list address. Each address gets an id, kept for
// the projects whose settings file does not hold one yet; the posts keep their rows, and with
// them their order and marks.
constexpr const char* kUpgradeFrom2Start = R"(
CREATE TABLE project_ids(
  address BLOB PRIMARY KEY CHECK(length(address) > 0),
  project BLOB NOT NULL UNIQUE CHECK(length(project) > 0)
);
)";
constexpr const char* kUpgradeFrom2End = R"(
UPDATE posts SET project =
  (SELECT ids.project FROM project_ids AS ids WHERE ids.address = posts.project);
PRAGMA user_version = 3;
)";

// False with *why and *code (SQLite's) set when the upgrade failed.
bool UpgradeFrom2(sql::Connection& db, std::string* why, int* code) {
  // Taken before the statements go, whose finalizing might overwrite it.
  auto fail = [&](std::string message) {
    *code = db.ErrorCode();
    *why = std::move(message);
    return false;
  };
  if (!db.Exec(kUpgradeFrom2Start, why)) return fail(*why);
  sql::Statement addresses, add;
  if (!addresses.Prepare(db, "SELECT DISTINCT project FROM posts", why) ||
      !add.Prepare(db, "INSERT INTO project_ids(address, project) VALUES(?1, ?2)", why))
    return fail(*why);
  sql::Statement::Result row;
  while ((row = addresses.Step()) == sql::Statement::Result::Row) {
    sql::StatementRun run(add);
    if (!add.BindBytes(1, addresses.ColumnBytes(0)) || !add.BindBytes(2, NewProjectId()) ||
        add.Step() != sql::Statement::Result::Done)
      return fail(add.ErrorMessage());
  }
  if (row == sql::Statement::Result::Failed) return fail(addresses.ErrorMessage());
  if (!db.Exec(kUpgradeFrom2End, why)) return fail(*why);
  return true;
}

// Version 3 knew a post by its absolute address, which for a Discuz thread changes with the
// session (sid=), the list page it was found on (extra=page%3DN) and the like: each address
// becomes its thread key (DiscuzThreadKey). Two rows of one project's thread become one, which
// keeps the stars and read marks of both. Every post it holds was shown.
constexpr const char* kUpgradeFrom3 = R"(
ALTER TABLE posts ADD COLUMN shown INTEGER NOT NULL DEFAULT 1 CHECK(shown IN (0, 1));
CREATE INDEX posts_shown ON posts(id) WHERE shown = 1;
)";

bool UpgradeFrom3(sql::Connection& db, std::string* why, int* code) {
  auto fail = [&](std::string message) {
    *code = db.ErrorCode();
    *why = std::move(message);
    return false;
  };
  if (!db.Exec(kUpgradeFrom3, why)) return fail(*why);
  sql::Statement rows, same, merge, drop, rekey;
  if (!rows.Prepare(db, "SELECT id, project, address FROM posts ORDER BY id", why) ||
      !same.Prepare(db, "SELECT id FROM posts WHERE project = ?1 AND address = ?2", why) ||
      !merge.Prepare(db,
                     "UPDATE posts SET read = max(read, (SELECT read FROM posts WHERE id = ?2)), "
                     "starred = max(starred, (SELECT starred FROM posts WHERE id = ?2)), "
                     "starred_order = max(starred_order, "
                     "(SELECT starred_order FROM posts WHERE id = ?2)) WHERE id = ?1",
                     why) ||
      !drop.Prepare(db, "DELETE FROM posts WHERE id = ?1", why) ||
      !rekey.Prepare(db, "UPDATE posts SET address = ?2 WHERE id = ?1", why))
    return fail(*why);
  auto run = [](sql::Statement& statement) {
    return statement.Step() == sql::Statement::Result::Done;
  };
  // Read whole first: the rows change under the loop.
  struct Row {
    std::int64_t id;
    Text project, address;
  };
  std::vector<Row> all;
  sql::Statement::Result step;
  while ((step = rows.Step()) == sql::Statement::Result::Row)
    all.push_back({rows.ColumnInt64(0), rows.ColumnBytes(1), rows.ColumnBytes(2)});
  if (step == sql::Statement::Result::Failed) return fail(rows.ErrorMessage());
  for (const Row& row : all) {
    const Text key = DiscuzThreadKey(row.address);
    if (key == row.address) continue;
    std::int64_t kept = 0;
    {
      sql::StatementRun lookup(same);
      if (!same.BindBytes(1, row.project) || !same.BindBytes(2, key))
        return fail(same.ErrorMessage());
      const sql::Statement::Result found = same.Step();
      if (found == sql::Statement::Result::Failed) return fail(same.ErrorMessage());
      if (found == sql::Statement::Result::Row) kept = same.ColumnInt64(0);
    }
    if (kept != 0) {
      sql::StatementRun mergeRun(merge), dropRun(drop);
      if (!merge.BindInt64(1, kept) || !merge.BindInt64(2, row.id) || !run(merge))
        return fail(merge.ErrorMessage());
      if (!drop.BindInt64(1, row.id) || !run(drop)) return fail(drop.ErrorMessage());
    } else {
      sql::StatementRun rekeyRun(rekey);
      if (!rekey.BindInt64(1, row.id) || !rekey.BindBytes(2, key) || !run(rekey))
        return fail(rekey.ErrorMessage());
    }
  }
  if (!db.Exec("PRAGMA user_version = 4", why)) return fail(*why);
  return true;
}

// Version 4 kept neither who posted a thread nor when, nor its first post: its posts have
// none of them. The index finds one project's newest shown posts, as feeds read them,
// whatever the history.
constexpr const char* kUpgradeFrom4 = R"(
ALTER TABLE posts ADD COLUMN author BLOB NOT NULL DEFAULT x'';
ALTER TABLE posts ADD COLUMN posted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE posts ADD COLUMN first_post BLOB NOT NULL DEFAULT x'';
CREATE INDEX posts_shown_by_project ON posts(project, id) WHERE shown = 1;
PRAGMA user_version = 5;
)";

// Version 5 knew neither which posts held a watched word nor when each post was last on its
// list: none did, and none was seen since (pruning waits for its project's next check).
constexpr const char* kUpgradeFrom5 = R"(
ALTER TABLE posts ADD COLUMN watched INTEGER NOT NULL DEFAULT 0 CHECK(watched IN (0, 1));
ALTER TABLE posts ADD COLUMN seen_day INTEGER NOT NULL DEFAULT 0;
PRAGMA user_version = 6;
)";

constexpr const char* kColumns =
    "project, site, title, address, time, found, read, starred, shown, author, posted, first_post, "
    "watched, seen_day";

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::string Utf8Name(const std::filesystem::path& path) {
  std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

void SetProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
  std::filesystem::path result = file;
  result += suffix;
  return result;
}

// The files SQLite keeps beside a database; moved with it, so that a fresh database never
// picks up a journal of the damaged one.
const char* const kCompanions[] = {"-wal", "-shm"};
// Left beside a database by a run that met damage in it: the next start reads it whole.
constexpr const char* kCheckMark = "-check";

// Moves from to a name that must not exist yet, never replacing a file there.
bool MoveToFreeName(const std::filesystem::path& from, const std::filesystem::path& to,
                    std::string* error) {
  std::error_code ec;
  // A new link fails when the name is taken, which a rename would not.
  std::filesystem::create_hard_link(from, to, ec);
  if (!ec) {
    std::filesystem::remove(from, ec);
    if (!ec) return true;
    std::error_code ignored;
    std::filesystem::remove(to, ignored);
    *error = ec.message();
    return false;
  }
  if (ec == std::errc::file_exists) {
    *error = ec.message();
    return false;
  }
  // File systems without hard links.
  if (std::filesystem::exists(to, ec) || ec) {
    *error = ec ? ec.message() : std::make_error_code(std::errc::file_exists).message();
    return false;
  }
  std::filesystem::rename(from, to, ec);
  if (ec) *error = ec.message();
  return !ec;
}

// Renames file (and its companions) to <name>.damaged-<YYYYMMDD-HHMMSS>; a name already taken
// gets a number after it. Returns the new name of the file, or empty with error set.
std::filesystem::path SetAside(const std::filesystem::path& file, std::string* error) {
  TimeValue now = CurrentTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  std::error_code ec;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string suffix = std::string(".damaged-") + stamp;
    if (attempt > 1) {
      suffix += '-';
      suffix += std::to_string(attempt);
    }
    std::filesystem::path target = WithSuffix(file, suffix);
    bool taken = std::filesystem::exists(target, ec);
    for (const char* companion : kCompanions)
      taken = taken || std::filesystem::exists(WithSuffix(target, companion), ec);
    if (taken) continue;
    // Companions first: a damaged file left without its journal is no worse, but a journal
    // left without its file would be applied to the fresh one.
    for (const char* companion : kCompanions) {
      std::filesystem::path from = WithSuffix(file, companion);
      if (std::filesystem::exists(std::filesystem::symlink_status(from, ec)) &&
          !MoveToFreeName(from, WithSuffix(target, companion), error))
        return {};
    }
    if (!MoveToFreeName(file, target, error)) return {};
    return target;
  }
  *error = "no free name";
  return {};
}

// qw_title_has(title, words): whether the title holds the words (TitleSearch). The words
// are the same for every row of a statement: they are read once and kept with it.
void TitleHasWords(sqlite3_context* context, int, sqlite3_value** values) {
  auto bytes = [](sqlite3_value* value) {
    const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
    return data ? std::string_view(data, static_cast<size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
  };
  auto* search = static_cast<const TitleSearch*>(sqlite3_get_auxdata(context, 1));
  std::optional<TitleSearch> unkept;
  if (!search) {
    sqlite3_set_auxdata(context, 1, new TitleSearch(bytes(values[1])),
                        [](void* kept) { delete static_cast<TitleSearch*>(kept); });
    search = static_cast<const TitleSearch*>(sqlite3_get_auxdata(context, 1));
    if (!search) search = &unkept.emplace(bytes(values[1]));  // SQLite could not keep it
  }
  sqlite3_result_int(context, search->Matches(bytes(values[0])) ? 1 : 0);
}

bool IsDamage(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool IsInUse(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string LowerAsciiBytes(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

}  // namespace

TitleSearch::TitleSearch(std::string_view words) {
  const std::string utf8 = PageTextToUtf8(words);
  std::string word;
  auto end = [&] {
    if (!word.empty()) words_.push_back(std::exchange(word, {}));
  };
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == ' ' || c == '\t') {
      end();
    } else if (utf8.compare(i, 3, "\xE3\x80\x80") == 0) {  // the ideographic space
      end();
      i += 2;
    } else {
      word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  end();
  for (const std::string& w : words_) gbkWords_.push_back(LowerAsciiBytes(Gbk(w)));
}

bool TitleSearch::Matches(std::string_view title) const {
  if (words_.empty()) return true;
  // Cheap first, as a search reads every title kept: a title without references shows the
  // characters its bytes encode, so it can hold a word only where its bytes hold the word's
  // (either both lowered byte by byte or neither). Bytes that match across a character's
  // edge are ruled out below.
  if (title.find('&') == std::string_view::npos) {
    const std::string lowered = LowerAsciiBytes(title);
    for (const std::string& word : gbkWords_)
      if (lowered.find(word) == std::string::npos) return false;
  }
  const std::string shown = LowerAsciiBytes(PageTextToUtf8(title));
  // Whole UTF-8 characters only match whole characters: no byte of one starts another.
  for (const std::string& word : words_)
    if (shown.find(word) == std::string::npos) return false;
  return true;
}

std::unique_ptr<PostDatabase> PostDatabase::Open(const std::filesystem::path& file,
                                                 std::string* problem) {
  std::unique_ptr<PostDatabase> database(new PostDatabase);
  std::error_code ec;
  bool hadCompanion[std::size(kCompanions)];
  for (size_t i = 0; i < std::size(kCompanions); ++i)
    hadCompanion[i] = std::filesystem::exists(WithSuffix(file, kCompanions[i]), ec);
  // A journal left behind means the last run did not end cleanly: a write may have been cut
  // off. After a clean end the file is as its last commit left it, and reading all of it
  // would cost a large history most of its start.
  const std::filesystem::path mark = WithSuffix(file, kCheckMark);
  const bool check = hadCompanion[0] || std::filesystem::exists(mark, ec);
  std::string reason;
  OpenResult opened = database->OpenFile(file, check, &reason);
  if (opened == OpenResult::Opened || opened == OpenResult::Damaged)
    std::filesystem::remove(mark, ec);
  if (opened == OpenResult::Opened) {
    SetProblem(problem, {});
    return database;
  }
  if (opened != OpenResult::Damaged) database->CheckpointOnClose(true);
  database->CloseFile();
  if (opened == OpenResult::Damaged) {
    // The empty journal the attempt itself made holds nothing of the damaged file.
    for (size_t i = 0; i < std::size(kCompanions); ++i) {
      std::filesystem::path companion = WithSuffix(file, kCompanions[i]);
      if (!hadCompanion[i] && std::filesystem::file_size(companion, ec) == 0 && !ec)
        std::filesystem::remove(companion, ec);
    }
  }
  if (opened == OpenResult::InUse) {
    SetProblem(problem, "帖子数据库已被另一个程序使用");
    return nullptr;
  }
  if (opened == OpenResult::Failed) {
    SetProblem(problem, "帖子数据库无法打开：" + reason);
    return nullptr;
  }
  std::string error;
  std::filesystem::path aside = SetAside(file, &error);
  if (aside.empty()) {
    SetProblem(problem, "帖子数据库已损坏，无法改名保存：" + error);
    return nullptr;
  }
  const std::string name = Utf8Name(aside.filename());
  if (database->OpenFile(file, false, &reason) != OpenResult::Opened) {
    database->CloseFile();
    SetProblem(problem, "帖子数据库已损坏，已改名保存为 " + name + "，但无法新建：" + reason);
    return nullptr;
  }
  SetProblem(problem, "帖子数据库已损坏，已改名保存为 " + name + "，并新建了数据库");
  return database;
}

PostDatabase::~PostDatabase() { CloseFile(); }

void PostDatabase::CheckpointOnClose(bool checkpoint) {
  if (db_.IsOpen())
    sqlite3_db_config(db_.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
}

void PostDatabase::CloseFile() {
  for (sql::Statement* statement :
       {&contains_, &containsProject_, &insert_, &newest_, &newestOf_, &find_, &findOf_, &starred_,
        &setRead_, &setStarred_, &setAllRead_, &setFirstPost_, &findId_, &addId_, &seen_})
    statement->Finalize();
  if (db_.IsOpen() && db_.DamageMet() && !file_.empty()) {
    // The damaged file stays as it is, its journal beside it, for the next start to set aside.
    CheckpointOnClose(false);
    std::ofstream mark(WithSuffix(file_, kCheckMark));
  }
  db_.Close();
  file_.clear();
  unread_ = 0;
  unreadByProject_.clear();
}

PostDatabase::OpenResult PostDatabase::OpenFile(const std::filesystem::path& file, bool check,
                                                std::string* reason) {
  if (!db_.Open(file, sql::kOpenReadWrite | sql::kOpenCreate, reason)) return OpenResult::Failed;
  auto failed = [&](int code, std::string why) {
    *reason = std::move(why);
    if (IsDamage(code)) return OpenResult::Damaged;
    return IsInUse(code) ? OpenResult::InUse : OpenResult::Failed;
  };
  auto failedExec = [&](const char* sql) {
    std::string why;
    if (db_.Exec(sql, &why)) return OpenResult::Opened;
    return failed(db_.ErrorCode(), why);
  };
  // A file that turns out damaged must be set aside as it was: closing would otherwise
  // checkpoint its journal into it.
  CheckpointOnClose(false);
  // Exclusive before the first read: no shared-memory index, and no second copy gets in.
  if (OpenResult o = failedExec("PRAGMA locking_mode = EXCLUSIVE"); o != OpenResult::Opened)
    return o;

  // Checked before anything is written, the WAL switch included.
  if (check) {
    sql::Statement check;
    std::string why;
    if (!check.Prepare(db_, "PRAGMA quick_check", &why)) return failed(db_.ErrorCode(), why);
    sql::Statement::Result result = check.Step();
    if (result == sql::Statement::Result::Failed)
      return failed(check.ErrorCode(), check.ErrorMessage());
    if (result != sql::Statement::Result::Row || check.ColumnBytes(0) != "ok") {
      *reason = result == sql::Statement::Result::Row ? check.ColumnBytes(0) : "no result";
      return OpenResult::Damaged;
    }
  }
  {
    sql::Statement mode;
    std::string why;
    if (!mode.Prepare(db_, "PRAGMA journal_mode = WAL", &why)) return failed(db_.ErrorCode(), why);
    if (mode.Step() != sql::Statement::Result::Row)
      return failed(mode.ErrorCode(), mode.ErrorMessage());
    if (mode.ColumnBytes(0) != "wal") {
      *reason = "journal_mode " + mode.ColumnBytes(0);
      return OpenResult::Failed;
    }
  }
  if (OpenResult o = failedExec("PRAGMA synchronous = NORMAL"); o != OpenResult::Opened) return o;

  {
    std::string why;
    sql::Transaction transaction(db_, &why);
    if (!transaction.Active()) return failed(db_.ErrorCode(), why);
    sql::Statement version;
    if (!version.Prepare(db_, "PRAGMA user_version", &why)) return failed(db_.ErrorCode(), why);
    if (version.Step() != sql::Statement::Result::Row)
      return failed(version.ErrorCode(), version.ErrorMessage());
    std::int64_t found = version.ColumnInt64(0);
    version.Finalize();
    if (found > kPostDatabaseVersion) {
      *reason = "version " + std::to_string(found) + " is newer than this program's";
      return OpenResult::Failed;
    }
    if (found == 0) {
      if (OpenResult o = failedExec(kSchema); o != OpenResult::Opened) return o;
    } else if (found == 1) {
      if (OpenResult o = failedExec(kUpgradeFrom1); o != OpenResult::Opened) return o;
    }
    // Inside the transaction: a failed upgrade leaves the file as it was.
    if (int code = 0; (found == 1 || found == 2) && !UpgradeFrom2(db_, &why, &code))
      return failed(code, why);
    if (int code = 0; found >= 1 && found <= 3 && !UpgradeFrom3(db_, &why, &code))
      return failed(code, why);
    if (found >= 1 && found <= 4) {
      if (OpenResult o = failedExec(kUpgradeFrom4); o != OpenResult::Opened) return o;
    }
    if (found >= 1 && found <= 5) {
      if (OpenResult o = failedExec(kUpgradeFrom5); o != OpenResult::Opened) return o;
    }
    if (!transaction.Commit(&why)) return failed(db_.ErrorCode(), why);
  }

  if (sqlite3_create_function_v2(db_.Handle(), "qw_title_has", 2,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, TitleHasWords,
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed(db_.ErrorCode(), "qw_title_has");
  // Each project's unread posts are counted at every start (TakeUnreadByProject) from this index
  // alone; a file of an older version gets it now, which an older program leaves be.
  if (OpenResult o = failedExec("CREATE INDEX IF NOT EXISTS posts_unread_by_project "
                                "ON posts(project) WHERE read = 0");
      o != OpenResult::Opened)
    return o;
  // The number of posts, kept by the file itself, so that telling it costs nothing: a count
  // over a million posts takes tens of milliseconds at every start. The triggers keep it for
  // any program that writes the file, an older one too; a file without it is counted once.
  if (OpenResult o =
          failedExec("CREATE TABLE IF NOT EXISTS post_count(n INTEGER NOT NULL);"
                     "CREATE TRIGGER IF NOT EXISTS post_count_added AFTER INSERT ON posts "
                     "BEGIN UPDATE post_count SET n = n + 1; END;"
                     "CREATE TRIGGER IF NOT EXISTS post_count_removed AFTER DELETE ON posts "
                     "BEGIN UPDATE post_count SET n = n - 1; END;");
      o != OpenResult::Opened)
    return o;
  {
    sql::Statement kept;
    std::string why;
    if (!kept.Prepare(db_, "SELECT 1 FROM post_count", &why)) return failed(db_.ErrorCode(), why);
    const sql::Statement::Result step = kept.Step();
    if (step == sql::Statement::Result::Failed)
      return failed(kept.ErrorCode(), kept.ErrorMessage());
    if (step == sql::Statement::Result::Done) {
      if (OpenResult o = failedExec("INSERT INTO post_count(n) SELECT count(*) FROM posts");
          o != OpenResult::Opened)
        return o;
    }
  }
  const std::string columns = kColumns;
  const std::pair<sql::Statement*, std::string> statements[] = {
      {&contains_, "SELECT 1 FROM posts WHERE project = ?1 AND address = ?2"},
      {&containsProject_, "SELECT 1 FROM posts WHERE project = ?1 LIMIT 1"},
      {&insert_, "INSERT INTO posts(" + columns +
                     ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"
                     // Only a post already stored is passed over; any other refusal fails
                     // the whole outcome, which OR IGNORE would not.
                     " ON CONFLICT(project, address) DO NOTHING"},
      {&newest_, "SELECT " + columns + " FROM posts WHERE shown = 1 ORDER BY id DESC LIMIT ?1"},
      {&newestOf_, "SELECT " + columns +
                       " FROM posts WHERE shown = 1 AND project = ?1 ORDER BY id DESC LIMIT ?2"},
      {&find_, "SELECT " + columns +
                   " FROM posts WHERE shown = 1 AND qw_title_has(title, ?1)"
                   " ORDER BY id DESC LIMIT ?2"},
      {&findOf_, "SELECT " + columns +
                     " FROM posts WHERE shown = 1 AND project = ?1 AND qw_title_has(title, ?2)"
                     " ORDER BY id DESC LIMIT ?3"},
      {&starred_,
       "SELECT " + columns + " FROM posts WHERE starred = 1 ORDER BY starred_order DESC, id DESC"},
      {&setRead_, "UPDATE posts SET read = ?3 WHERE project = ?1 AND address = ?2 AND read <> ?3"},
      {&setStarred_,
       // A star set gets the next number of the starring order.
       "UPDATE posts SET starred = ?3, starred_order = CASE WHEN ?3 = 1 THEN "
       "(SELECT coalesce(max(starred_order), 0) + 1 FROM posts) ELSE 0 END "
       "WHERE project = ?1 AND address = ?2 AND starred <> ?3"},
      {&setAllRead_, "UPDATE posts SET read = 1 WHERE read = 0"},
      {&setFirstPost_, "UPDATE posts SET first_post = ?3 WHERE project = ?1 AND address = ?2"},
      {&findId_, "SELECT project FROM project_ids WHERE address = ?1"},
      {&seen_,
       "UPDATE posts SET seen_day = ?3 WHERE project = ?1 AND address = ?2 AND seen_day < ?3"},
      {&addId_, "INSERT INTO project_ids(address, project) VALUES(?1, ?2)"},
  };
  for (const auto& [statement, text] : statements) {
    std::string why;
    if (!statement->Prepare(db_, text, &why)) return failed(db_.ErrorCode(), why);
  }

  // Counted once here, each project's and in all, in one pass over the unread posts' index,
  // and kept up to date after, so that the status bar's count costs nothing.
  {
    sql::Statement count;
    std::string why;
    if (!count.Prepare(db_, "SELECT project, count(*) FROM posts WHERE read = 0 GROUP BY project",
                       &why))
      return failed(db_.ErrorCode(), why);
    unread_ = 0;
    unreadByProject_.clear();
    for (;;) {
      const sql::Statement::Result step = count.Step();
      if (step == sql::Statement::Result::Done) break;
      if (step != sql::Statement::Result::Row)
        return failed(count.ErrorCode(), count.ErrorMessage());
      const int unread = static_cast<int>(count.ColumnInt64(1));
      unreadByProject_[count.ColumnBytes(0)] = unread;
      unread_ += unread;
    }
  }
  // Sound: closing may now fold the journal back into the file.
  CheckpointOnClose(true);
  file_ = file;
  return OpenResult::Opened;
}

bool PostDatabase::Contains(std::string_view project, std::string_view address) {
  sql::StatementRun run(contains_);
  return contains_.BindBytes(1, project) && contains_.BindBytes(2, address) &&
         contains_.Step() == sql::Statement::Result::Row;
}

bool PostDatabase::ContainsProject(std::string_view project) {
  sql::StatementRun run(containsProject_);
  return containsProject_.BindBytes(1, project) &&
         containsProject_.Step() == sql::Statement::Result::Row;
}

Text PostDatabase::ProjectIdFor(std::string_view listAddress, std::string* problem) {
  if (listAddress.empty()) return {};
  {
    sql::StatementRun run(findId_);
    if (!findId_.BindBytes(1, listAddress)) return {};
    const sql::Statement::Result found = findId_.Step();
    if (found == sql::Statement::Result::Row) return findId_.ColumnBytes(0);
    if (found == sql::Statement::Result::Failed) {
      SetProblem(problem, "帖子数据库读取失败：" + findId_.ErrorMessage());
      return {};
    }
  }
  const Text id = NewProjectId();
  sql::StatementRun run(addId_);
  if (!addId_.BindBytes(1, listAddress) || !addId_.BindBytes(2, id) ||
      addId_.Step() != sql::Statement::Result::Done) {
    SetProblem(problem, "帖子数据库写入失败：" + addId_.ErrorMessage());
    return {};
  }
  return id;
}

bool PostDatabase::Add(const std::vector<Post>& posts, std::string* problem) {
  if (posts.empty()) return true;
  std::string reason;
  int addedUnread = 0;
  {
    sql::Transaction transaction(db_, &reason);
    bool ok = transaction.Active();
    for (size_t i = 0; ok && i < posts.size(); ++i) {
      const Post& post = posts[i];
      sql::StatementRun run(insert_);
      ok = insert_.BindBytes(1, post.project) && insert_.BindBytes(2, post.site) &&
           insert_.BindBytes(3, post.title) && insert_.BindBytes(4, post.address) &&
           insert_.BindBytes(5, post.time) && insert_.BindInt64(6, post.found) &&
           insert_.BindInt64(7, post.read ? 1 : 0) && insert_.BindInt64(8, post.starred ? 1 : 0) &&
           insert_.BindInt64(9, post.shown ? 1 : 0) && insert_.BindBytes(10, post.author) &&
           insert_.BindInt64(11, post.posted) && insert_.BindBytes(12, post.firstPost) &&
           insert_.BindInt64(13, post.watched ? 1 : 0) &&
           insert_.BindInt64(14, post.found / kSecondsPerDay) &&
           insert_.Step() == sql::Statement::Result::Done;
      if (!ok) {
        reason = insert_.ErrorMessage();
      } else if (db_.Changes() > 0 && !post.read) {
        ++addedUnread;
      }
    }
    if (ok) ok = transaction.Commit(&reason);
    if (!ok) {
      SetProblem(problem, "帖子数据库写入失败：" + reason);
      return false;
    }
  }
  unread_ += addedUnread;
  return true;
}

std::vector<Post> PostDatabase::ReadPosts(sql::Statement& query) {
  std::vector<Post> posts;
  while (query.Step() == sql::Statement::Result::Row) {
    Post& post = posts.emplace_back();
    post.project = query.ColumnBytes(0);
    post.site = query.ColumnBytes(1);
    post.title = query.ColumnBytes(2);
    post.address = query.ColumnBytes(3);
    post.time = query.ColumnBytes(4);
    post.found = query.ColumnInt64(5);
    post.read = query.ColumnInt64(6) != 0;
    post.starred = query.ColumnInt64(7) != 0;
    post.shown = query.ColumnInt64(8) != 0;
    post.author = query.ColumnBytes(9);
    post.posted = query.ColumnInt64(10);
    post.firstPost = query.ColumnBytes(11);
    post.watched = query.ColumnInt64(12) != 0;
  }
  return posts;
}

std::vector<Post> PostDatabase::Newest(int count) {
  if (count <= 0) return {};
  sql::StatementRun run(newest_);
  if (!newest_.BindInt64(1, count)) return {};
  return ReadPosts(newest_);
}

std::vector<Post> PostDatabase::Newest(std::string_view project, int count) {
  if (project.empty()) return Newest(count);
  if (count <= 0) return {};
  sql::StatementRun run(newestOf_);
  if (!newestOf_.BindBytes(1, project) || !newestOf_.BindInt64(2, count)) return {};
  return ReadPosts(newestOf_);
}

std::vector<Post> PostDatabase::Find(std::string_view project, std::string_view words, int count) {
  if (count <= 0) return {};
  if (project.empty()) {
    sql::StatementRun run(find_);
    if (!find_.BindBytes(1, words) || !find_.BindInt64(2, count)) return {};
    return ReadPosts(find_);
  }
  sql::StatementRun run(findOf_);
  if (!findOf_.BindBytes(1, project) || !findOf_.BindBytes(2, words) ||
      !findOf_.BindInt64(3, count))
    return {};
  return ReadPosts(findOf_);
}

std::vector<Post> PostDatabase::Starred() {
  sql::StatementRun run(starred_);
  return ReadPosts(starred_);
}

bool PostDatabase::SetRead(std::string_view project, std::string_view address, bool read) {
  {
    sql::StatementRun run(setRead_);
    if (!setRead_.BindBytes(1, project) || !setRead_.BindBytes(2, address) ||
        !setRead_.BindInt64(3, read ? 1 : 0) || setRead_.Step() != sql::Statement::Result::Done)
      return false;
    if (db_.Changes() > 0) {
      unread_ += read ? -1 : 1;
      return true;
    }
  }
  return Contains(project, address);  // already so, or no such post
}

bool PostDatabase::SetStarred(std::string_view project, std::string_view address, bool starred) {
  {
    sql::StatementRun run(setStarred_);
    if (!setStarred_.BindBytes(1, project) || !setStarred_.BindBytes(2, address) ||
        !setStarred_.BindInt64(3, starred ? 1 : 0) ||
        setStarred_.Step() != sql::Statement::Result::Done)
      return false;
    if (db_.Changes() > 0) return true;
  }
  return Contains(project, address);
}

bool PostDatabase::SetAllRead() {
  sql::StatementRun run(setAllRead_);
  if (setAllRead_.Step() != sql::Statement::Result::Done) return false;
  unread_ = 0;
  return true;
}

bool PostDatabase::SetFirstPost(std::string_view project, std::string_view address,
                                std::string_view firstPost) {
  sql::StatementRun run(setFirstPost_);
  // Every row the update matched counts as changed, whatever it held.
  return setFirstPost_.BindBytes(1, project) && setFirstPost_.BindBytes(2, address) &&
         setFirstPost_.BindBytes(3, firstPost) &&
         setFirstPost_.Step() == sql::Statement::Result::Done && db_.Changes() > 0;
}

}  // namespace qw

namespace qw {

bool PostDatabase::MarkSeen(std::string_view project, const std::vector<Text>& addresses,
                            std::int64_t now) {
  if (addresses.empty()) return true;
  const std::int64_t day = now / kSecondsPerDay;
  std::string reason;
  sql::Transaction transaction(db_, &reason);
  bool ok = transaction.Active();
  for (size_t i = 0; ok && i < addresses.size(); ++i) {
    sql::StatementRun run(seen_);
    ok = seen_.BindBytes(1, project) && seen_.BindBytes(2, addresses[i]) &&
         seen_.BindInt64(3, day) && seen_.Step() == sql::Statement::Result::Done;
  }
  return ok && transaction.Commit(&reason);
}

int PostDatabase::Prune(int days, std::int64_t now, std::string* problem) {
  if (days <= 0) return 0;
  const std::int64_t before = now - static_cast<std::int64_t>(days) * kSecondsPerDay;
  std::string why;
  auto fail = [&](const std::string& message) {
    SetProblem(problem, "帖子数据库清理失败：" + message);
    return -1;
  };
  int removed = 0;
  {
    sql::Transaction transaction(db_, &why);
    if (!transaction.Active()) return fail(why);
    // Each project's last day on which a check saw its list: the posts seen that day may be on
    // the forum's page still, and a post forgotten while on it would be reported again.
    if (!db_.Exec(
            "CREATE TEMP TABLE IF NOT EXISTS last_seen(project BLOB PRIMARY KEY, day INTEGER);"
            "DELETE FROM last_seen;"
            "INSERT INTO last_seen SELECT project, max(seen_day) FROM posts GROUP BY project;",
            &why))
      return fail(why);
    sql::Statement drop;
    if (!drop.Prepare(db_,
                      "DELETE FROM posts WHERE starred = 0 AND found < ?1 AND seen_day < "
                      "(SELECT day FROM last_seen WHERE last_seen.project = posts.project)",
                      &why) ||
        !drop.BindInt64(1, before) || drop.Step() != sql::Statement::Result::Done)
      return fail(drop.ErrorMessage().empty() ? why : drop.ErrorMessage());
    removed = static_cast<int>(db_.Changes());
    drop.Finalize();
    if (!db_.Exec("DELETE FROM last_seen", &why)) return fail(why);
    if (!transaction.Commit(&why)) return fail(why);
  }
  sql::Statement count;
  if (count.Prepare(db_, "SELECT count(*) FROM posts WHERE read = 0", &why) &&
      count.Step() == sql::Statement::Result::Row)
    unread_ = static_cast<int>(count.ColumnInt64(0));
  return removed;
}

std::int64_t PostDatabase::PostCount() {
  sql::Statement count;
  std::string why;
  if (!count.Prepare(db_, "SELECT n FROM post_count", &why) ||
      count.Step() != sql::Statement::Result::Row)
    return -1;
  return count.ColumnInt64(0);
}

}  // namespace qw
