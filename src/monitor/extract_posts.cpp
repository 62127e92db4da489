#include "monitor/extract_posts.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "monitor/post_pattern.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/fetcher.h"
#include "web/url.h"

namespace qw {
namespace {

// What went wrong with an expression, or "" when all is well.
Text SearchProblem(const PostSearch& search) {
  switch (search.outcome) {
    case PostSearch::Outcome::NotCompiled:
      // The engine's words are English; where it stopped helps the user as much.
      return JoinTexts({Gbk("正则表达式有误，无法匹配！（第 "),
                        IntToText(static_cast<int>(search.compileErrorOffset)), Gbk(" 个字节处："),
                        search.compileError, Gbk("）")});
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

bool IsLoginAddress(std::string_view address) {
  return FindText(address, "mod=logging", 1, true) != -1;
}

// The answer's Location header, "" when it has none.
Text LocationOf(const Text& headers) {
  constexpr std::string_view kName = "Location:";
  for (std::string_view line : SplitLines(headers)) {
    if (line.size() > kName.size() &&
        CompareTextIgnoreCase(line.substr(0, kName.size()), kName) == 0)
      return Text(TrimSpacesAndTabs(line.substr(kName.size())));
  }
  return {};
}

}  // namespace

bool AnswerSendsToLogin(const FetchResult& result) {
  const bool redirect = result.httpStatus >= 300 && result.httpStatus < 400;
  return IsLoginAddress(result.finalUrl) ||
         (redirect && IsLoginAddress(LocationOf(result.headers)));
}

Text FetchFailureText(FetchFailure failure) {
  switch (failure) {
    case FetchFailure::None:
    case FetchFailure::Stopped: return {};
    case FetchFailure::TimedOut: return Gbk("超时，网站没有及时回应");
    case FetchFailure::NameNotResolved: return Gbk("找不到这个网站（域名无法解析）");
    case FetchFailure::Refused: return Gbk("网站拒绝连接");
    case FetchFailure::Connection: return Gbk("网络连接出错");
    case FetchFailure::Incomplete: return Gbk("页面没有完整收到");
    case FetchFailure::BadAddress: return Gbk("采集地址有误");
    case FetchFailure::TooManyRedirects: return Gbk("重定向次数过多");
  }
  return {};
}

Text WithInajax(const Text& listAddress) {
  return listAddress + (FindText(listAddress, "?") != -1 ? "&inajax=1" : "?inajax=1");
}

PageWork ExtractPosts(Fetcher& fetcher, PageUse use, const Project& project, std::stop_token stop,
                      int timeoutSeconds) {
  return FetchListPage(fetcher, use, project, WithInajax(project.url), std::move(stop),
                       timeoutSeconds);
}

PageWork FetchListPage(Fetcher& fetcher, PageUse use, const Project& project, const Text& address,
                       std::stop_token stop, int timeoutSeconds) {
  if (stop.stop_requested()) return {};
  RequestOptions options;
  options.timeoutSeconds = timeoutSeconds;
  options.jar = project.id;
  // The project's cookie is the forum's: whatever the address, it goes to no other host.
  if (SameHost(address, project.url)) options.cookies = project.cookie;
  FetchResult result = fetcher.Fetch(address, options, stop);
  // A body cut short or an error page is no thread list: it must neither report posts nor
  // move the marker.
  const bool fetched = result.Ok() && result.httpStatus < 400;
  PageWork work =
      TakePosts(use, project, address, fetched ? result.body : Bytes(), fetched, result.headers);
  work.failure = result.failure;
  work.httpStatus = result.httpStatus;
  // A guest sent to the login page, whether the redirect was followed or not.
  if (result.Ok() && work.posts.empty() && AnswerSendsToLogin(result)) work.needsLogin = true;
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
                   bool fetched, const Text& headers) {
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
    const PageCharset ticked = project.PageIsGbk() ? PageCharset::Gbk : PageCharset::Utf8;
    const PageCharset declared = DeclaredCharset(headers, bytes);
    if (declared != PageCharset::Undeclared && declared != ticked) work.charsetOverride = declared;
    page = PageBytesToGbkText(bytes, declared == PageCharset::Undeclared ? ticked : declared);
  }

  PostSearch search = CompiledPattern(project.expression).FindAll(page);
  work.problem = SearchProblem(search);
  // Discuz puts its pinned threads above this row of the list.
  const size_t separator = page.find("separatorline");
  work.posts.reserve(search.matches.size());
  int oversized = 0;
  for (PostMatch& m : search.matches) {
    // A title or an address this long is no thread but a runaway group; shown, it would make
    // every repaint of the lists slow.
    if (m.title.size() > kMaxCaptureBytes || m.address.size() > kMaxCaptureBytes) {
      ++oversized;
      continue;
    }
    FoundPost found;
    found.title = std::move(m.title);
    found.address =
        use == PageUse::Trial ? std::move(m.address) : AbsolutePostAddress(m.address, address);
    found.sticky = separator != Text::npos && m.offset < separator;
    work.posts.push_back(std::move(found));
  }
  if (oversized > 0) {
    work.problem += JoinTexts({Gbk("正则匹配到过长的标题或地址（超过 "),
                               IntToText(static_cast<int>(kMaxCaptureBytes / 1024)),
                               Gbk(" KB），已跳过 "), IntToText(oversized), Gbk(" 处！")});
  }
  if (use == PageUse::Monitoring) work.nextPage = NextPageLink(page, address);
  // Discuz's notice for guests ("抱歉，您尚未登录，没有权限访问该版块"). Not the link to the
  // login page: every page a guest sees has one in its header.
  static const Text notLoggedIn = Gbk("尚未登录");
  work.needsLogin = work.posts.empty() && page.find(notLoggedIn) != Text::npos;
  work.pageView = JoinTexts({address, "\r\n", page});
  return work;
}

Text PageProblem(const PageWork& page, const Project& project) {
  if (page.failure != FetchFailure::None) return FetchFailureText(page.failure);
  // Before the status: a redirect to a login page that itself fails still means a login.
  if (page.needsLogin) return Gbk("需要登录");
  if (page.httpStatus >= 400) return Gbk("网站返回错误 HTTP ") + IntToText(page.httpStatus);
  if (page.fetched && page.posts.empty()) {
    // An expression in error is the reason, whatever the page holds.
    if (!page.problem.empty()) return page.problem;
    return project.lastTitle.empty() ? Gbk("正则没有找到帖子")
                                     : Gbk("正则没有找到帖子，论坛页面可能改版了");
  }
  return {};
}

Text CharsetOverrideNote(const PageWork& page) {
  if (page.charsetOverride == PageCharset::Undeclared) return {};
  return JoinTexts({Gbk("页面声明为 "), PageCharsetName(page.charsetOverride),
                    Gbk(" 编码，已按声明读取，未按“gbk编码”的勾选！")});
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
      if (store.Known(project.id, found.address) || !taken.insert(found.address).second) continue;
      fresh.push_back({project.id, project.siteName, found.title, found.address, {}});
    }
  }
  return fresh;
}

}  // namespace qw
