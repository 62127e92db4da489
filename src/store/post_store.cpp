/*
 * Keeps the found posts in memory, in step with a database when one is open, and tells the
 * listeners of changes. New posts pass through Keep, which writes them together with earlier
 * leftovers or remembers their keys as unsaved; those to be shown then go to the front of shown_.
 * One post can exist as separate copies in shown_, starred_ and pending_, matched by project and
 * address, so a changed mark has to reach each copy. Lookups ask the in-memory sets first and the
 * database last. Until Open succeeds, everything works from memory alone.
 */
#include "store/post_store.h"

#include <algorithm>
#include <optional>

#include "store/post_database.h"

namespace qw {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;  // seconds

}  // namespace

PostStore::PostStore() = default;
PostStore::~PostStore() = default;

// Joins both texts into one set key. Without the separator, "ab" with "c" and "a" with "bc" would
// give the same key.
Text PostStore::Key(std::string_view project, std::string_view address) {
  // A unit separator: no address or list address holds one.
  Text key;
  key.reserve(project.size() + 1 + address.size());
  key.append(project).append(1, '\x1F').append(address);
  return key;
}

std::string PostStore::Open(const std::filesystem::path& file) {
  std::string problem;
  database_ = PostDatabase::Open(file, &problem);
  knownProjects_.clear();
  seenMarks_.clear();
  // The pointer decides, not the text: a damaged file that was replaced gives a usable database
  // and a problem to report. On this early return the lists stay as they were and no listener is
  // told.
  if (!database_) return problem;
  file_ = file;
  shown_.clear();
  for (Post& p : database_->Newest(kMaxPostRows)) shown_.push_back(std::move(p));
  starred_.clear();
  for (Post& p : database_->Starred()) starred_.push_back(std::move(p));
  unread_ = database_->UnreadCount();
  // The database hands its counts over once and is empty afterwards, so from here on this class
  // alone keeps them right, in Add, SetRead and MarkAllRead.
  unreadOf_ = database_->TakeUnreadByProject();
  Changed();
  for (Listener* l : listeners_) l->PostsReplaced(*this);
  for (Listener* l : listeners_) l->StarredChanged(*this);
  return problem;
}

std::string PostStore::IdentifyProjects(std::vector<Project>& projects) {
  std::string problem;
  if (!database_) return problem;
  // One failure does not stop the loop: that project gets "" and the next one is still tried.
  for (Project& p : projects)
    if (p.id.empty()) p.id = database_->ProjectIdFor(p.url, &problem);
  return problem;
}

// Goes from cheap to costly: the list last marked seen, then the keys the database lacks, then the
// database. A failed database lookup counts as not known.
bool PostStore::Known(std::string_view project, std::string_view address) const {
  if (const auto seen = LastListed(project);
      seen && std::find(seen->begin(), seen->end(), address) != seen->end())
    return true;
  if (unsaved_.contains(Key(project, address))) return true;
  return database_ && database_->Contains(project, address);
}

bool PostStore::KnowsProject(std::string_view project) const {
  const Text key(project);
  if (unsavedProjects_.contains(key) || knownProjects_.contains(key)) return true;
  if (!database_ || !database_->ContainsProject(project)) return false;
  // Only a yes is remembered. A no can turn into a yes with the next write, so it is asked again
  // each time.
  knownProjects_.insert(key);
  return true;
}

std::vector<Post> PostStore::Newest(std::string_view project, int limit) const {
  std::vector<Post> newest;
  auto take = [&](const Post& post) {
    if (static_cast<int>(newest.size()) < limit && post.shown &&
        (project.empty() || post.project == project))
      newest.push_back(post);
  };
  if (!database_) {
    for (const Post& post : shown_) take(post);
    return newest;
  }
  // What a failed write left over came after everything the database holds.
  for (auto post = pending_.rbegin(); post != pending_.rend(); ++post) take(*post);
  // The leftovers use up part of the limit: with a limit of 300 and 2 of them taken, the database
  // is asked for 298. Nothing comes twice, since a failed write stored none of its posts.
  const int stored = limit - static_cast<int>(newest.size());
  for (Post& post : database_->Newest(project, stored)) newest.push_back(std::move(post));
  return newest;
}

std::vector<Post> PostStore::Find(const PostFilter& filter, int limit) const {
  const TitleSearch search(filter.words);
  // Blank words would match every title, so the plain read serves them without looking at titles.
  if (search.Empty()) return Newest(filter.project, limit);
  std::vector<Post> found;
  auto take = [&](const Post& post) {
    if (static_cast<int>(found.size()) < limit && post.shown &&
        (filter.project.empty() || post.project == filter.project) && search.Matches(post.title))
      found.push_back(post);
  };
  if (!database_) {
    for (const Post& post : shown_) take(post);
    return found;
  }
  for (auto post = pending_.rbegin(); post != pending_.rend(); ++post) take(*post);
  const int stored = limit - static_cast<int>(found.size());
  for (Post& post : database_->Find(filter.project, filter.words, stored))
    found.push_back(std::move(post));
  return found;
}

int PostStore::UnreadCount(std::string_view project) const {
  const auto it = unreadOf_.find(Text(project));
  return it == unreadOf_.end() ? 0 : it->second;
}

// Posts come in newest first and are turned round for storing: leftovers p1, p2 and new posts n2,
// n1 are written as p1, p2, n1, n2. If the write fails, the new ones join the end of pending_ in
// that same order. Without a database pending_ does not grow; only the keys are remembered.
std::string PostStore::Keep(const std::vector<Post>& posts) {
  std::string problem;
  bool saved = false;
  if (database_) {
    // Stored oldest first, so that the newest comes back first: what a failed write left
    // over, then these.
    std::vector<Post> stored;
    stored.reserve(pending_.size() + posts.size());
    stored.insert(stored.end(), pending_.begin(), pending_.end());
    stored.insert(stored.end(), posts.rbegin(), posts.rend());
    saved = database_->Add(stored, &problem);
    if (saved) {
      // The leftovers are now in the database, so their keys need no longer be answered from
      // memory. The new posts of this call have not been entered there.
      for (const Post& p : pending_) unsaved_.erase(Key(p.project, p.address));
      pending_.clear();
    } else {
      pending_.insert(pending_.end(), posts.rbegin(), posts.rend());
    }
  }
  if (!saved) {
    for (const Post& p : posts) {
      unsaved_.insert(Key(p.project, p.address));
      unsavedProjects_.insert(p.project);
    }
  }
  return problem;
}

std::string PostStore::Record(std::vector<Post> posts, std::int64_t foundAt) {
  if (posts.empty()) return {};
  for (Post& p : posts) {
    // Marked read, so unread_ and unreadOf_ need no change here; the false shown mark below makes
    // Newest and Find pass over these posts.
    p.read = true;
    p.found = foundAt;
    p.shown = false;
  }
  Changed();
  return Keep(posts);
}

std::string PostStore::Add(std::vector<Post> posts, std::int64_t foundAt) {
  if (posts.empty()) return {};
  for (Post& p : posts) {
    p.found = foundAt;
    p.shown = true;
  }
  // Saving and counting both read the posts, so they must come before the move into shown_ below,
  // which leaves them emptied.
  const std::string problem = Keep(posts);
  const int count = static_cast<int>(posts.size());
  for (const Post& p : posts) {
    if (p.read) continue;
    ++unread_;
    ++unreadOf_[p.project];
  }
  shown_.insert(shown_.begin(), std::make_move_iterator(posts.begin()),
                std::make_move_iterator(posts.end()));
  Changed();
  for (Listener* l : listeners_) l->PostsAdded(*this, count);
  return problem;
}

void PostStore::MarkSeen(std::string_view project, const std::vector<Text>& addresses,
                         std::int64_t now) {
  // Without a database no mark is kept, so LastListed gives null and Known falls through to
  // unsaved_.
  if (!database_) return;
  // The database keeps the day: the same list seen again that day changes nothing there.
  SeenMark& mark = seenMarks_[Text(project)];
  // Days are whole multiples of 86400 seconds: 86399 falls in day 0, 86400 in day 1. A mark just
  // created has no addresses and so never matches. After a failed write the mark is reset, so the
  // next call writes again.
  if (mark.day == now / kDay && mark.addresses && *mark.addresses == addresses) return;
  if (database_->MarkSeen(project, addresses, now))
    mark = {now / kDay, std::make_shared<const std::vector<Text>>(addresses)};
  else
    mark = {};
}

std::shared_ptr<const std::vector<Text>> PostStore::LastListed(std::string_view project) const {
  const auto mark = seenMarks_.find(Text(project));
  return mark == seenMarks_.end() ? nullptr : mark->second.addresses;
}

int PostStore::PruneIfDue(int days, std::int64_t now, std::string* problem) {
  if (!database_ || days <= 0) return 0;
  if (lastPruned_ != 0 && now - lastPruned_ < kDay) return 0;
  // Set before the attempt, so a prune that fails also waits a day before the next try.
  lastPruned_ = now;
  const int removed = database_->Prune(days, now, problem);
  if (removed <= 0) return removed;
  // Both caches may now vouch for posts that are gone, so they are emptied and the database is
  // asked again.
  knownProjects_.clear();
  seenMarks_.clear();
  unread_ = database_->UnreadCount();
  // The database counts only what it holds; unread posts still waiting to be written are added on
  // top.
  for (const Post& p : pending_) unread_ += p.read ? 0 : 1;
  // The rows of posts no longer kept go from the list; starred posts are never pruned.
  std::erase_if(shown_, [&](const Post& p) {
    // Posts the database does not hold yet were not pruned and must keep their rows, so their keys
    // are checked first.
    return !unsaved_.contains(Key(p.project, p.address)) &&
           !database_->Contains(p.project, p.address);
  });
  Changed();
  for (Listener* l : listeners_) l->PostsReplaced(*this);
  return removed;
}

bool PostStore::DatabaseSize(std::int64_t* bytes, std::int64_t* posts) const {
  if (!database_) return false;
  std::int64_t total = 0;
  for (const char* suffix : {"", "-wal"}) {
    std::filesystem::path path = file_;
    path += suffix;
    std::error_code ec;
    // The form with an error code does not throw; a file that is missing, such as the journal,
    // simply adds nothing.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) total += static_cast<std::int64_t>(size);
  }
  *bytes = total;
  *posts = database_->PostCount();
  return *posts >= 0;
}

// The text is set in the memory copies first, and the copy for the listeners is taken afterwards,
// so it carries the new text. A post held by the database alone still counts as found.
bool PostStore::SetFirstPost(std::string_view project, std::string_view address,
                             const std::string& firstPost) {
  bool found = false;
  auto keep = [&](auto& posts) {
    for (Post& p : posts) {
      if (p.project != project || p.address != address) continue;
      p.firstPost = firstPost;
      found = true;
    }
  };
  keep(shown_);
  keep(starred_);
  keep(pending_);
  std::optional<Post> copy;
  for (const Post& p : shown_)
    if (!copy && p.project == project && p.address == address) copy = p;
  for (const Post& p : pending_)
    if (!copy && p.project == project && p.address == address) copy = p;
  if (database_ && database_->SetFirstPost(project, address, firstPost)) found = true;
  if (found) Changed();
  if (copy) Updated(*copy);
  return found;
}

int PostStore::Trim(int max) {
  // With 320 rows and a max of 300, the 20 at the back go, which are the oldest; with fewer rows
  // than max nothing is dropped. The unread counts stay, as they include posts not shown.
  int dropped = std::max(0, ShownCount() - max);
  shown_.resize(static_cast<size_t>(ShownCount() - dropped));
  if (dropped > 0) {
    Changed();
    for (Listener* l : listeners_) l->PostsTrimmed(*this);
  }
  return dropped;
}

bool PostStore::MarkRead(int row) {
  if (row < 0 || row >= ShownCount()) return false;
  SetRead(shown_[static_cast<size_t>(row)], true);
  return true;
}

bool PostStore::MarkStarredRead(int row) {
  if (row < 0 || row >= static_cast<int>(starred_.size())) return false;
  SetRead(starred_[static_cast<size_t>(row)], true);
  return true;
}

void PostStore::SetRead(const Post& post, bool read) {
  // The counts move by one for each real change only, so a post already in the wanted state must
  // stop here.
  if (post.read == read) return;
  Post marked = post;  // post itself may be one of the copies marked below
  marked.read = read;
  const int step = read ? -1 : 1;
  unread_ += step;
  // An entry lives only while its count is above 0: going from 3 to 2 keeps it, from 1 to 0 erases
  // it, and one just created at 0 by this lookup goes again too.
  if (int& ofProject = unreadOf_[marked.project]; (ofProject += step) <= 0)
    unreadOf_.erase(marked.project);
  if (database_) database_->SetRead(marked.project, marked.address, read);
  auto same = [&](const Post& p) {
    return p.project == marked.project && p.address == marked.address;
  };
  for (Post& p : pending_)
    if (same(p)) p.read = read;
  for (int row = 0; row < ShownCount(); ++row) {
    Post& shown = shown_[static_cast<size_t>(row)];
    if (!same(shown)) continue;
    shown.read = read;
    for (Listener* l : listeners_) l->PostChanged(*this, row);
  }
  // The star mark of the copy passed in decides whether starred_ is searched, which is why Star
  // and Unstar keep the mark in shown_ up to date.
  if (marked.starred) {
    for (Post& starred : starred_)
      if (same(starred)) starred.read = read;
    for (Listener* l : listeners_) l->StarredChanged(*this);
  }
  Updated(marked);
}

void PostStore::Updated(const Post& post) {
  for (Listener* l : listeners_) l->PostUpdated(*this, post);
}

// Marks every copy and drops the counts together, then reports one replacement instead of a change
// for each row.
void PostStore::MarkAllRead() {
  for (Post& post : shown_) post.read = true;
  for (Post& post : starred_) post.read = true;
  for (Post& p : pending_) p.read = true;
  unread_ = 0;
  unreadOf_.clear();
  if (database_) database_->SetAllRead();
  Changed();
  for (Listener* l : listeners_) l->PostsReplaced(*this);
  for (Listener* l : listeners_) l->StarredChanged(*this);
}

std::string PostStore::Star(int row) {
  if (row < 0 || row >= ShownCount()) return {};
  return Star(Post(shown_[static_cast<size_t>(row)]));
}

std::string PostStore::Star(const Post& post) {
  if (post.starred) return {};
  Post starred = post;
  starred.starred = true;
  for (Post& shown : shown_)
    if (shown.project == starred.project && shown.address == starred.address) shown.starred = true;
  // Goes to the front, which keeps the latest starred first. Lists and listeners are updated
  // before the write, so a failed write leaves the star in place for this run.
  starred_.push_front(starred);
  for (Listener* l : listeners_) l->StarredChanged(*this);
  Updated(starred);
  return KeepStar(starred, true);
}

std::string PostStore::Unstar(int starredRow) {
  if (starredRow < 0 || starredRow >= static_cast<int>(starred_.size())) return {};
  // A copy, not a reference: the row is erased on the next line, while the post is still needed
  // below.
  const Post post = starred_[static_cast<size_t>(starredRow)];
  starred_.erase(starred_.begin() + starredRow);
  for (Post& shown : shown_)
    if (shown.project == post.project && shown.address == post.address) shown.starred = false;
  for (Listener* l : listeners_) l->StarredChanged(*this);
  Post unstarred = post;
  unstarred.starred = false;
  Updated(unstarred);
  return KeepStar(unstarred, false);
}

std::string PostStore::KeepStar(const Post& post, bool starred) {
  // A post still waiting to be written carries the mark itself, so the next Keep hands it to the
  // database with the star as it is now.
  for (Post& p : pending_)
    if (p.project == post.project && p.address == post.address) p.starred = starred;
  if (!database_ || database_->SetStarred(post.project, post.address, starred)) return {};
  return "帖子数据库写入失败：收藏的改动只在本次运行中有效";
}

}  // namespace qw
