// The found posts: the rows PostList shows, newest first, the keys of every post found,
// so that none is shown twice, and the posts the user starred, the latest starred first. Kept in a
// database beside the program when one could be opened, in memory otherwise. Owned by the window's
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/post.h"
#include "store/project.h"

namespace qw {

class PostDatabase;

inline constexpr int kMaxPostRows = 300;

// Which of the shown posts a list asks for: one project's (by its lasting id) or every
// project's when project is "", and of those the ones whose titles hold every word of words
// (GBK as typed, see TitleSearch), or all of them when it is blank.
struct PostFilter {
  Text project{};
  Text words{};
  bool operator==(const PostFilter&) const = default;
};

class PostStore {
 public:
  // Told of every change once it is made: the list that shows the store follows it so.
  class Listener {
   public:
    virtual ~Listener() = default;
    // Rows 0 to count - 1 are new, above the rows there were.
    virtual void PostsAdded(const PostStore& store, int count) = 0;
    // Rows from ShownCount() on are gone.
    virtual void PostsTrimmed(const PostStore& store) = 0;
    // Every row may have changed.
    virtual void PostsReplaced(const PostStore& store) = 0;
    // The read mark of a row changed.
    virtual void PostChanged(const PostStore& store, int row) = 0;
    // The starred posts or one of their read marks changed.
    virtual void StarredChanged(const PostStore& /*store*/) {}
    // The read mark, the star or the first post of a post changed, as post now has them,
    // whether a row shows it or not.
    virtual void PostUpdated(const PostStore& /*store*/, const Post& /*post*/) {}
  };

  PostStore();
  ~PostStore();
  PostStore(const PostStore&) = delete;
  PostStore& operator=(const PostStore&) = delete;
  // Listeners are told in the order they were added; each must remove itself before it goes.
  void AddListener(Listener* listener) { listeners_.push_back(listener); }
  void RemoveListener(Listener* listener) { std::erase(listeners_, listener); }

  // Keeps the posts in the database at file from now on and shows its newest. Returns what
  // went wrong, as a UTF-8 status text, or "": without a database the posts are kept in
  // memory only, for as long as the program runs.
  std::string Open(const std::filesystem::path& file);

  // Gives each project without a lasting id the one the database keeps for its list address
  // (see PostDatabase::ProjectIdFor), so that a settings file without ids knows its posts at
  // every start without being written. Without a database, or when it fails, they stay
  // without one. Returns what went wrong (UTF-8), or "".
  std::string IdentifyProjects(std::vector<Project>& projects);

  // An exact lookup of the project's lasting id and the post's address; its cost does not
  // grow with the history.
  bool Known(std::string_view project, std::string_view address) const;
  // Whether any post of the project is known: false before its first check.
  bool KnowsProject(std::string_view project) const;

  const std::deque<Post>& Shown() const { return shown_; }
  // The newest posts shown (not those recorded at a first check), newest first, at most limit
  // of them: of one project by its lasting id, or of every project when project is "". Read
  // from the database, whatever the list has trimmed, with the posts a failed write left over
  // on top; from the list when there is none. The cost does not grow with the history.
  std::vector<Post> Newest(std::string_view project, int limit) const;
  // The same of the posts the filter asks for (Newest when it has no words).
  std::vector<Post> Find(const PostFilter& filter, int limit = kMaxPostRows) const;
  // A count that grows with every change of the posts: added, recorded, trimmed or replaced
  // (Open, MarkAllRead). Whoever keeps something made of them knows by it when to make it
  // again. Safe to read from any thread.
  std::uint64_t Changes() const { return changes_.load(std::memory_order_relaxed); }
  int ShownCount() const { return static_cast<int>(shown_.size()); }
  // The starred posts, the latest starred first, shown or not.
  const std::deque<Post>& Starred() const { return starred_; }

  // One project's new posts, newest first: they go on top of the list and are kept, in one
  // database transaction together with those an earlier failed write left over. Returns what
  // went wrong with the database (UTF-8), or "": the posts are shown and known all the same,
  // and the next Add tries to keep them again.
  std::string Add(std::vector<Post> posts, std::int64_t foundAt = 0);
  // Posts found at a project's first check: known from now on, read, never shown.
  std::string Record(std::vector<Post> posts, std::int64_t foundAt = 0);
  // The last write of found posts to the database failed and none has succeeded since: some
  // posts are known for this run only.
  bool WriteFailing() const { return !pending_.empty(); }
  // Keeps the first post of a post the store holds (see Post::firstPost), in every copy of it;
  // false when it holds no such post. Counts as a change (Changes), for the feeds.
  bool SetFirstPost(std::string_view project, std::string_view address,
                    const std::string& firstPost);
  // Drops the oldest rows beyond max; the posts stay known. Returns how many were dropped.
  int Trim(int max = kMaxPostRows);

  // The project's posts at these addresses (keys) were on its list at now (unix seconds): a
  // post still on a forum's page is never pruned (see PostDatabase::Prune).
  void MarkSeen(std::string_view project, const std::vector<Text>& addresses, std::int64_t now);
  // The addresses MarkSeen last kept for the project, every one of them known; null when it
  // kept none (no database, a failed write, a prune since).
  std::shared_ptr<const std::vector<Text>> LastListed(std::string_view project) const;
  // Forgets posts found more than days ago that are neither starred nor on their forum's page
  // (PostDatabase::Prune), unless days is 0 or a prune ran less than a day before now (the
  // first call of a run prunes); the list keeps only the posts still kept. Returns how many
  // went: 0 without a database, -1 when it failed, with *problem set (UTF-8).
  int PruneIfDue(int days, std::int64_t now, std::string* problem);
  // The post database's size on disk (with its journal) in bytes and the posts it holds;
  // false without a database.
  bool DatabaseSize(std::int64_t* bytes, std::int64_t* posts) const;

  // Posts not yet opened or marked read, shown or not.
  int UnreadCount() const { return unread_; }
  // The same of one project, by its lasting id; a lookup, whatever the history.
  int UnreadCount(std::string_view project) const;
  // Marks the post in the row read (and keeps the mark); false for a row that is not there.
  bool MarkRead(int row);
  // The same for the starred post in the row of Starred().
  bool MarkStarredRead(int row);
  // Marks the post read or unread wherever the store holds it, and keeps the mark; post is a
  // copy of one the store gave (its project and address name it, its mark is the one it has).
  void SetRead(const Post& post, bool read);
  void MarkAllRead();

  // Stars the post in the row of Shown(), or takes the star off the one in the row of
  // Starred(): the post stays where else it is shown and known. Return what went wrong with
  // the database (UTF-8), or "": the change holds for this run all the same. A missing row,
  // or a post already starred, changes nothing.
  std::string Star(int row);
  std::string Unstar(int starredRow);
  // Star given a copy of a post the store gave (see SetRead), shown in PostList or not.
  std::string Star(const Post& post);

 private:
  static Text Key(std::string_view project, std::string_view address);
  // Writes posts to the database with those a failed write left over, or keeps them in
  // memory; returns what went wrong (UTF-8), or "".
  std::string Keep(const std::vector<Post>& posts);
  void Changed() { changes_.fetch_add(1, std::memory_order_relaxed); }
  // Tells the listeners that the post's marks or first post changed.
  void Updated(const Post& post);
  std::string KeepStar(const Post& post, bool starred);

  std::deque<Post> shown_;
  std::deque<Post> starred_;
  std::unique_ptr<PostDatabase> database_;
  // Keys the database does not hold: all of them while there is none.
  std::unordered_set<Text> unsaved_;
  std::unordered_set<Text> unsavedProjects_;  // the projects of those keys
  // Posts a database write failed to keep, oldest first, for the next write to try again.
  std::vector<Post> pending_;
  int unread_ = 0;
  std::unordered_map<Text, int> unreadOf_;  // by project, only those with any
  std::atomic<std::uint64_t> changes_ = 0;
  std::vector<Listener*> listeners_;
  std::filesystem::path file_;   // the database's, while there is one
  std::int64_t lastPruned_ = 0;  // unix seconds; 0 before the first prune
  // Asked at every check, answered without the database once it has answered yes: the
  // projects it holds posts of (a prune may take them all: it empties this), and what each
  // project's list was last marked seen with (a day's mark is made once). Every post on that
  // list was known or became known at that check, and a post on its project's list is never
  // pruned: an unchanged page is known without a lookup.
  mutable std::unordered_set<Text> knownProjects_;
  struct SeenMark {
    std::int64_t day = 0;
    std::shared_ptr<const std::vector<Text>> addresses;
  };
  std::unordered_map<Text, SeenMark> seenMarks_;
};

}  // namespace qw
