// The found posts kept on disk, so that known posts, the list of found posts and their read
// and starred marks survive a restart. An SQLite file held exclusively by one copy of the
// program; used from the window's thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/post.h"
#include "store/sqlite.h"
#include "text/text.h"

namespace qw {

// 1: without the order in which posts were starred. 2: posts known by their project's list
// address. 3: posts known by their address as found, and every one shown. 4: without the
// authors, posting times and first posts of posts. 5: without the watched-word mark and the
// day each post was last seen on its list.
inline constexpr int kPostDatabaseVersion = 6;

// The words a title is searched for, as typed (GBK, split at blanks): a title holds them when
// it shows (PageTextToUtf8) every one of them, ASCII letters in either case.
class TitleSearch {
 public:
  explicit TitleSearch(std::string_view words);
  bool Empty() const { return words_.empty(); }
  bool Matches(std::string_view title) const;

 private:
  std::vector<std::string> words_;     // UTF-8, ASCII letters in lower case
  std::vector<std::string> gbkWords_;  // the same in GBK, every byte of A to Z lowered
};

class PostDatabase {
 public:
  // Opens file, creating it when missing, and keeps it locked while the object lives. A file
  // that is damaged or no database is renamed beside itself to <name>.damaged-<YYYYMMDD-HHMMSS>
  // and replaced by a fresh one; *problem then says so and the database is still returned.
  // nullptr when the file is in use by another copy of the program, cannot be written or
  // cannot be set aside; *problem then says why. Problems are UTF-8 status-bar texts.
  // The whole file is read for damage only after an end that was not clean (its journal is
  // still there) or a run that met damage (a mark <name>-check beside it says so); otherwise
  // damage shows when it is met, which marks the file to be checked at the next start.
  static std::unique_ptr<PostDatabase> Open(const std::filesystem::path& file,
                                            std::string* problem);
  ~PostDatabase();
  PostDatabase(const PostDatabase&) = delete;
  PostDatabase& operator=(const PostDatabase&) = delete;

  // An exact match of both texts; false also when the lookup fails.
  bool Contains(std::string_view project, std::string_view address);
  // Whether any post of the project is stored; false also when the lookup fails.
  bool ContainsProject(std::string_view project);

  // The lasting id of the project at this list address whose settings file holds none yet:
  // the one recorded for the address (an upgraded file's posts are known under it), else a new
  // one, recorded at once, so that every start finds the same id until a save writes it into
  // the settings file. "" with *problem set (UTF-8) when it could not be read or recorded, and
  // for an empty address.
  Text ProjectIdFor(std::string_view listAddress, std::string* problem);

  // Stores posts in the given order, all or none; those already stored are left as they are.
  // Returns false with *problem set when nothing could be stored. An empty address or
  // project is refused.
  bool Add(const std::vector<Post>& posts, std::string* problem);

  // The last count shown, the last stored first. A read that fails part way gives the posts
  // read before it.
  std::vector<Post> Newest(int count);
  // The same of one project, by its lasting id; of every project when project is "". Its cost
  // does not grow with the history.
  std::vector<Post> Newest(std::string_view project, int count);
  // The newest shown posts whose titles hold the words (see TitleSearch), of one project or of
  // every project when project is "", the last stored first, at most count of them.
  std::vector<Post> Find(std::string_view project, std::string_view words, int count);
  // Every starred post, the last starred first.
  std::vector<Post> Starred();

  int UnreadCount() const { return unread_; }
  // The posts not yet read of each project that has any, by the project's lasting id, as they
  // were counted when the file was opened (with UnreadCount, in one pass); the caller keeps
  // them up to date from then on. Empty after the first call.
  std::unordered_map<Text, int> TakeUnreadByProject() {
    return std::exchange(unreadByProject_, {});
  }

  // False when there is no such post or the change could not be written.
  bool SetRead(std::string_view project, std::string_view address, bool read);
  bool SetStarred(std::string_view project, std::string_view address, bool starred);
  // False when the change could not be written.
  bool SetAllRead();
  // Keeps the first post (see Post::firstPost) of a stored post; false when there is no such
  // post or the change could not be written.
  bool SetFirstPost(std::string_view project, std::string_view address, std::string_view firstPost);

  // The project's posts at these addresses were on its list at now (unix seconds): kept as the
  // day they were last seen, written at most once a day for each. False when it failed.
  bool MarkSeen(std::string_view project, const std::vector<Text>& addresses, std::int64_t now);
  // Forgets the posts found more than days before now that are not starred and were not on
  // their project's list on the last day a check of it saw the list; days 0 or less forgets
  // nothing. Returns how many went, or -1 with *problem set (UTF-8).
  int Prune(int days, std::int64_t now, std::string* problem);
  // Every post kept, shown or not; -1 when it cannot be counted.
  std::int64_t PostCount();

 private:
  PostDatabase() = default;
  enum class OpenResult { Opened, Damaged, InUse, Failed };
  // check: read the whole file for damage before using it (see Open).
  OpenResult OpenFile(const std::filesystem::path& file, bool check, std::string* reason);
  void CloseFile();
  void CheckpointOnClose(bool checkpoint);
  std::vector<Post> ReadPosts(sql::Statement& query);

  // Declared first so that it is destroyed last, after its statements.
  sql::Connection db_;
  sql::Statement contains_, containsProject_, insert_, newest_, newestOf_, find_, findOf_, starred_,
      setRead_, setStarred_, setAllRead_, setFirstPost_, findId_, addId_, seen_;
  int unread_ = 0;
  std::unordered_map<Text, int> unreadByProject_;  // until taken
  std::filesystem::path file_;                     // while open
};

}  // namespace qw
