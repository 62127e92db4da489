// Fetching one project's thread list and taking the posts out of it. Works on values only:
// it runs on a worker and never calls the window.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "monitor/post_pattern.h"
#include "store/post_store.h"
#include "store/project.h"
#include "text/text.h"
#include "web/charset.h"
#include "web/fetcher.h"

namespace qw {

// Monitoring searches the page fetched with the inajax suffix and tells sticky threads
// apart; a trial of the editor's expression searches the same page and keeps addresses as
// they are written there.
enum class PageUse { Monitoring, Trial };

// The longest title or address a match may give; a longer one is skipped and said.
inline constexpr size_t kMaxCaptureBytes = 4096;

// What one page of a project's thread list gave.
struct PageWork {
  Text address;          // as fetched
  bool fetched = false;  // a whole page came back, with a status below 400
  FetchFailure failure = FetchFailure::None;
  long httpStatus = 0;
  std::vector<FoundPost> posts;  // every match, in page order
  Text nextPage;                 // the next page of the list, from its pager; "" when none
  Text problem;                  // what went wrong with the expression, or ""
  bool needsLogin = false;       // the forum answered with its login page or notice
  // The charset the page declared when it is not the one the project's gbk flag names: the
  // page was read in it. Undeclared otherwise.
  PageCharset charsetOverride = PageCharset::Undeclared;
  Text pageView;  // the address and the page, for PageTextView
};

// Fetches the project's first list page (its url with the inajax suffix, its cookie, its expression
// and gbk flag) and searches it. An answer that sends the guest to the forum's login page
// (member.php?mod=logging...), by a redirect followed or not, needs a login. A stop request ends
// the fetch at once; the result is then not to be used. The fetcher keeps what the forum sets
// in the project's own jar, named by its id.
// listed: see SearchListPage.
PageWork FetchFirstListPage(Fetcher& fetcher, PageUse use, const Project& project,
                            std::stop_token stop = {}, int timeoutSeconds = kDefaultTimeoutSeconds,
                            const std::vector<Text>* listed = nullptr);
// The same for another page of the list, at address. The project's cookie goes along only
// when address is on the host of the project's url (any scheme or port).
PageWork FetchListPage(Fetcher& fetcher, PageUse use, const Project& project, const Text& address,
                       std::stop_token stop = {}, int timeoutSeconds = kDefaultTimeoutSeconds,
                       const std::vector<Text>* listed = nullptr);

// The most of a thread's page read for its first post, which Discuz's page holds well within.
inline constexpr size_t kFirstPostPageBytes = 64 * 1024;

// The first post of the thread at address, a thread's address on the project's host, as the
// forum's engine finds it (ForumEngine::FirstPost: safe HTML in UTF-8). The page is fetched
// as the project's list is (its jar, its cookie), at most kFirstPostPageBytes of it, and read
// in the charset it declares, or else in the one the gbk flag names. "" when the address is on
// another host (nothing is fetched), when no page came back with a status below 400, and when
// it holds no first post. A stop request ends the fetch at once.
std::string FetchFirstPost(Fetcher& fetcher, const Project& project, const Text& address,
                           std::stop_token stop = {}, int timeoutSeconds = kDefaultTimeoutSeconds);

// The search of a fetched page: answer is the page that came back for address with its
// response headers, fetched whether one came back at all. A page is read in the charset it
// declares (DeclaredCharset), and in the one the project's gbk flag names when it declares
// none. Each post found keeps its title; in monitoring its address becomes the thread's key
// (ForumEngine::ThreadKey) of the absolute address, and it takes its author and posting time
// from its row on the list (ForumEngine::RowDetails, times read against the answer's Date, or
// the clock now without one); in a trial its address stays as written. A thread whose key is
// in listed (the keys on the project's list at its last check, all of them known) is no news:
// its row is not read.
PageWork SearchListPage(PageUse use, const Project& project, const Text& address,
                        const Bytes& answer, bool fetched, const Text& headers = {},
                        const std::vector<Text>* listed = nullptr);

// What the status bar adds when a page declared another charset than the gbk flag names; ""
// when it did not.
Text CharsetOverrideNote(PageCharset declared);

// What went wrong with a project's page: a failed fetch and its kind, an HTTP error, a board
// that needs a login, or a whole page on which the expression found nothing (in error or
// not). None for a good page.
PageTrouble PageProblem(const PageWork& page, const Project& project);

// Where the page reaches the last title seen: the first thread that is not sticky and whose
// title is exactly lastTitle. posts.size() when there is none (or lastTitle is empty).
size_t MarkerPosition(const PageWork& page, const Text& lastTitle);

// Whether the list goes on past this page: its pager shows a next page, or it holds a full
// page of threads.
bool PageIsFull(const PageWork& page, const Project& project);
// The address of the list's page after this one, with the inajax suffix.
Text NextPageAddress(const PageWork& page, const Project& project, int pageNumber);

// The new posts of one project's outcome, newest first: the pages in order, every thread on
// them whose key the store does not know, with its title, author and posting time as found.
// A post found twice counts once.
std::vector<Post> SelectNewPosts(const std::vector<PageWork>& pages, const Project& project,
                                 const PostStore& store);

}  // namespace qw
