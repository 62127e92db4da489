#include "monitor/extract_posts.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "monitor/post_pattern.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/guarded_request.h"
#include "web/url.h"

namespace qw {
namespace {

// What went wrong with an expression, or "" when all is well.
Text SearchProblem(const PostSearch& search) {
  switch (search.outcome) {
    case PostSearch::Outcome::NotCompiled: return Gbk("正则表达式有误，无法匹配！");
    case PostSearch::Outcome::LimitReached: return Gbk("正则表达式过于复杂，匹配已中止！");
    case PostSearch::Outcome::Complete: break;
  }
  if (search.emptyMatches > 0) return Gbk("正则表达式匹配到空文本，已跳过！");
  return {};
}

// Compiling an expression costs more than searching a page with it, and a project's
// expression rarely changes: each thread keeps the patterns it compiled.
const PostPattern& CompiledPattern(const Text& expression) {
  constexpr size_t kKept = 64;
  thread_local std::unordered_map<Text, std::unique_ptr<PostPattern>> patterns;
  auto found = patterns.find(expression);
  if (found != patterns.end()) return *found->second;
  if (patterns.size() >= kKept) patterns.clear();
  auto& slot = patterns[expression];
  slot = std::make_unique<PostPattern>(expression);
  return *slot;
}

}  // namespace

Text WithInajax(const Text& listAddress) {
  return listAddress + (FindText(listAddress, "?") != -1 ? "&inajax=1" : "?inajax=1");
}

PageWork ExtractPosts(PageUse use, const Project& project, std::stop_token stop) {
  return FetchListPage(use, project, WithInajax(project.url), std::move(stop));
}

PageWork FetchListPage(PageUse use, const Project& project, const Text& address,
                       std::stop_token stop) {
  if (stop.stop_requested()) return {};
  FetchResult result = GuardedRequest(address, {}, stop);
  // A body cut short or an error page is no thread list: it must neither report posts nor
  // move the marker.
  const bool fetched = result.Ok() && result.httpStatus < 400;
  PageWork work = TakePosts(use, project, address, fetched ? result.body : Bytes(), fetched);
  work.failure = result.failure;
  work.httpStatus = result.httpStatus;
  return work;
}

namespace {

// The pager's "next page" link: <a href="..." class="nxt">.
Text NextPageLink(const Text& page, const Text& address) {
  const size_t nxt = page.find("class=\"nxt\"");
  if (nxt == Text::npos) return {};
  const size_t anchor = page.rfind("<a ", nxt);
  if (anchor == Text::npos) return {};
  const size_t href = page.find("href=\"", anchor);
  if (href == Text::npos || href > nxt) return {};
  const size_t end = page.find('"', href + 6);
  if (end == Text::npos || end > nxt) return {};
  Text link = ReplaceSubtext(page.substr(href + 6, end - href - 6), "&amp;", "&");
  return link.empty() ? Text() : AbsolutePostAddress(link, address);
}

}  // namespace

PageWork TakePosts(PageUse use, const Project& project, const Text& address, const Bytes& answer,
                   bool fetched) {
  PageWork work;
  work.address = address;
  work.fetched = fetched;
  Text page;
  if (fetched) {
    // A zero byte would end the text there and hide the rest of the page.
    Bytes blanked;
    const bool hasZero = answer.find('\0') != Bytes::npos;
    if (hasZero) {
      blanked = answer;
      std::replace(blanked.begin(), blanked.end(), '\0', ' ');
    }
    const Bytes& bytes = hasZero ? blanked : answer;
    page = project.PageIsGbk() ? bytes : Utf8BytesToGbkText(bytes);
  }

  PostSearch search = CompiledPattern(project.expression).FindAll(page);
  work.problem = SearchProblem(search);
  // Discuz puts its pinned threads above this row of the list.
  const size_t separator = page.find("separatorline");
  work.posts.reserve(search.matches.size());
  for (PostMatch& m : search.matches) {
    FoundPost found;
    found.title = std::move(m.title);
    found.address =
        use == PageUse::Trial ? std::move(m.address) : AbsolutePostAddress(m.address, address);
    found.sticky = separator != Text::npos && m.offset < separator;
    work.posts.push_back(std::move(found));
  }
  if (use == PageUse::Monitoring) work.nextPage = NextPageLink(page, address);
  work.pageView = JoinTexts({address, "\r\n", page});
  return work;
}

size_t MarkerPosition(const PageWork& page, const Text& lastTitle) {
  if (lastTitle.empty()) return page.posts.size();
  for (size_t i = 0; i < page.posts.size(); ++i)
    if (!page.posts[i].sticky && page.posts[i].title == lastTitle) return i;
  return page.posts.size();
}

bool PageIsFull(const PageWork& page) {
  constexpr size_t kDiscuzPageRows = 20;  // the forum's default threads per page
  return !page.nextPage.empty() || page.posts.size() >= kDiscuzPageRows;
}

Text NextPageAddress(const PageWork& page, const Project& project, int pageNumber) {
  if (!page.nextPage.empty()) return WithInajax(page.nextPage);
  const Text query = project.url.find('?') == Text::npos ? "?page=" : "&page=";
  return WithInajax(project.url + query + IntToText(pageNumber));
}

std::vector<Post> SelectNewPosts(const std::vector<PageWork>& pages, const Project& project,
                                 const PostStore& store) {
  std::vector<Post> fresh;
  std::unordered_set<Text> taken;
  for (const PageWork& page : pages) {
    const size_t marker = MarkerPosition(page, project.lastTitle);
    for (size_t i = 0; i < page.posts.size(); ++i) {
      const FoundPost& found = page.posts[i];
      // Threads below the last title were looked at in earlier rounds.
      if (!found.sticky && i >= marker) break;
      if (store.Known(project.url, found.address) || !taken.insert(found.address).second) continue;
      fresh.push_back({project.url, project.siteName, found.title, found.address, {}});
    }
  }
  return fresh;
}

}  // namespace qw
