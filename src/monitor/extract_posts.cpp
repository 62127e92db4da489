#include "monitor/extract_posts.h"

#include <memory>
#include <unordered_map>

#include "monitor/post_pattern.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/guarded_request.h"

namespace qw {
namespace {

bool HasScheme(const Text& address) {
  size_t colon = address.find(':');
  if (colon == Text::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = address[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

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

Text AbsolutePostAddress(const Text& address, const Text& typedListAddress) {
  if (HasScheme(address)) return address;
  // A list address typed without its scheme is fetched over http.
  const Text listAddress = typedListAddress.find("://") == Text::npos
                               ? JoinTexts({"http://", typedListAddress})
                               : typedListAddress;
  size_t schemeEnd = listAddress.find("://");
  size_t hostStart = schemeEnd + 3;
  size_t pathStart = listAddress.find_first_of("/?#", hostStart);
  if (pathStart == Text::npos) pathStart = listAddress.size();
  Text origin = listAddress.substr(0, pathStart);
  if (address.rfind("//", 0) == 0) return listAddress.substr(0, schemeEnd + 1) + address;
  if (!address.empty() && address[0] == '/') return origin + address;
  size_t pathEnd = listAddress.find_first_of("?#", pathStart);
  if (pathEnd == Text::npos) pathEnd = listAddress.size();
  Text path = listAddress.substr(pathStart, pathEnd - pathStart);
  if (!address.empty() && (address[0] == '?' || address[0] == '#')) {
    return origin + (path.empty() ? "/" : path) + address;
  }
  size_t lastSlash = path.rfind('/');
  Text folder = lastSlash == Text::npos ? "/" : path.substr(0, lastSlash + 1);
  std::string_view rest = address;
  while (rest.rfind("./", 0) == 0) rest.remove_prefix(2);
  return origin + folder + Text(rest);
}

PageCut CutThreadList(const Text& page, const Text& lastPostMarker) {
  PageCut cut;
  if (!lastPostMarker.empty() && FindText(page, lastPostMarker) != -1) {
    cut.endMarker = lastPostMarker;
  } else if (FindText(page, "</root>") != -1) {
    cut.endMarker = "</root>";
  } else {
    cut.endMarker = "</html>";
  }
  cut.startMarker = FindText(page, "separatorline") != -1 ? "separatorline" : "<root>";
  Text start = cut.startMarker, end = cut.endMarker;
  cut.fragment = TextBetween(page, start, end);
  return cut;
}

PageWork ExtractPosts(PageUse use, const Project& project, std::stop_token stop) {
  Text address = WithInajax(project.url);
  if (stop.stop_requested()) return {};
  Bytes answer = GuardedRequest(address, {}, stop);
  // A failed fetch gives nothing, a late one the time-out text: neither is a page.
  bool fetched = !answer.empty() && answer != TimeoutMessage();
  return TakePosts(use, project, address, answer, fetched);
}

PageWork TakePosts(PageUse use, const Project& project, const Text& address, const Bytes& answer,
                   bool fetched) {
  PageWork work;
  work.address = address;
  work.fetched = fetched;
  Text page = project.PageIsGbk() ? BytesToText(answer) : Utf8BytesToGbkText(answer);

  PageCut cut;
  if (use == PageUse::Trial) {
    cut.fragment = std::move(page);
  } else {
    cut = CutThreadList(fetched ? page : Text(), project.lastTitle);
  }
  PostSearch search = CompiledPattern(project.expression).FindAll(cut.fragment);
  work.problem = SearchProblem(search);
  work.posts.reserve(search.matches.size());
  for (PostMatch& m : search.matches) {
    Text postAddress =
        use == PageUse::Trial ? std::move(m.address) : AbsolutePostAddress(m.address, address);
    work.posts.push_back({std::move(m.title), std::move(postAddress)});
  }
  work.pageView =
      JoinTexts({address, "\r\n", cut.startMarker, "\r\n", cut.endMarker, "\r\n", cut.fragment});
  return work;
}

std::vector<NewPost> SelectNewPosts(const PageWork& work, const Text& siteName,
                                    const PostStore& store) {
  std::vector<NewPost> fresh;
  const int n = static_cast<int>(work.posts.size());
  int known = 0;
  for (int i = 0; i < n; ++i) {
    Post post{siteName, work.posts[i].title, work.posts[i].address, {}};
    if (n >= 5 && store.Known(PostStore::Key(post))) {
      if (++known == 2) break;
      continue;
    }
    fresh.push_back({i, std::move(post)});
  }
  return fresh;
}

}  // namespace qw
