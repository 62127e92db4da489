// Posts to store and looks at a database file from outside PostDatabase.
#pragma once

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "store/post_database.h"
#include "store/sqlite.h"

namespace qw::test {

inline Post MakePost(const Text& project, const Text& address, const Text& title = "t") {
  Post post;
  post.project = project;
  post.address = address;
  post.site = Text("site");
  post.title = title;
  post.time = Text("12-12 21:01:05");
  post.found = 1700000000;
  return post;
}

// The posts one project's page gave in round `round`: `size` of them, each address unique.
inline std::vector<Post> RoundPosts(int round, int size = 20, size_t titleBytes = 60) {
  std::vector<Post> posts;
  for (int i = 0; i < size; ++i)
    posts.push_back(MakePost("https://bbs.example.cn/forum-2-1.html",
                             "https://bbs.example.cn/thread-" + std::to_string(round) + "-" +
                                 std::to_string(i) + ".html",
                             Text(titleBytes, 'x')));
  return posts;
}

// How many posts db holds.
inline int StoredCount(PostDatabase& db) {
  return static_cast<int>(db.Newest(std::numeric_limits<int>::max()).size());
}

// The first row of a pragma run on file through a connection of its own; the error text
// when it cannot run.
inline std::string Pragma(const std::filesystem::path& file, const char* pragma) {
  sql::Connection db;
  std::string error;
  if (!db.Open(file, sql::kOpenReadWrite, &error)) return "open: " + error;
  sql::Statement statement;
  if (!statement.Prepare(db, pragma, &error)) return "prepare: " + error;
  if (statement.Step() != sql::Statement::Result::Row) return "step: " + statement.ErrorMessage();
  return statement.ColumnBytes(0);
}

// Runs sql on file through a connection of its own; the error text, empty when it ran.
inline std::string Exec(const std::filesystem::path& file, const char* sql) {
  sql::Connection db;
  std::string error;
  if (db.Open(file, sql::kOpenReadWrite, &error)) db.Exec(sql, &error);
  return error;
}

inline std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qw::test
