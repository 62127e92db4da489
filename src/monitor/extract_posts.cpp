#include "monitor/extract_posts.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "discuz/discuz_engine.h"
#include "monitor/post_pattern.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/fetcher.h"
#include "web/http_exchange.h"
#include "web/url.h"

namespace qw {
namespace {

// What went wrong with an expression, or "" when all is well.
Text SearchProblem(const PostSearch& search) {
  switch (search.end) {
    case SearchEnd::NotCompiled:
      // The engine's words are English; where it stopped helps the user as much.
      return JoinTexts({Gbk("正则表达式有误，无法匹配！（第 "),
                        IntToText(static_cast<int>(search.compileErrorOffset)), Gbk(" 个字节处："),
                        search.compileError, Gbk("）")});
    case SearchEnd::LimitReached: return Gbk("正则表达式过于复杂，匹配已中止！");
    case SearchEnd::Complete: break;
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

// Every project's forum runs Discuz today; another engine would be chosen here.
const ForumEngine& EngineOf(const Project& /*project*/) { return Discuz(); }

}  // namespace

PageWork FetchFirstListPage(Fetcher& fetcher, PageUse use, const Project& project,
                            std::stop_token stop, int timeoutSeconds,
                            const std::vector<Text>* listed) {
  return FetchListPage(fetcher, use, project, EngineOf(project).ListPageAddress(project.url),
                       std::move(stop), timeoutSeconds, listed);
}

PageWork FetchListPage(Fetcher& fetcher, PageUse use, const Project& project, const Text& address,
                       std::stop_token stop, int timeoutSeconds, const std::vector<Text>* listed) {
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
  PageWork work = SearchListPage(use, project, address, fetched ? result.body : Bytes(), fetched,
                                 result.headers, listed);
  work.failure = result.failure;
  work.httpStatus = result.httpStatus;
  // A guest sent to the login page, whether the redirect was followed or not.
  if (result.Ok() && work.posts.empty() && EngineOf(project).AnswerSendsToLogin(result))
    work.needsLogin = true;
  return work;
}

std::string FetchFirstPost(Fetcher& fetcher, const Project& project, const Text& address,
                           std::stop_token stop, int timeoutSeconds) {
  if (stop.stop_requested() || !SameHost(address, project.url)) return {};
  RequestOptions options;
  options.timeoutSeconds = timeoutSeconds;
  options.jar = project.id;
  options.cookies = project.cookie;
  options.bodyLimit = kFirstPostPageBytes;
  const FetchResult result = fetcher.Fetch(address, options, stop);
  if (!result.Ok() || result.httpStatus >= 400) return {};
  const PageCharset ticked = project.PageIsGbk() ? PageCharset::Gbk : PageCharset::Utf8;
  const PageCharset declared = DeclaredCharset(result.headers, result.body);
  const std::string page =
      PageBytesToUtf8(result.body, declared == PageCharset::Undeclared ? ticked : declared);
  // Its links are relative to where the page came from, after any redirect.
  const Text& from = result.finalUrl.empty() ? address : result.finalUrl;
  return EngineOf(project).FirstPost(page, Utf8(from));
}

PageWork SearchListPage(PageUse use, const Project& project, const Text& address,
                        const Bytes& answer, bool fetched, const Text& headers,
                        const std::vector<Text>* listed) {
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

  const ForumEngine& engine = EngineOf(project);
  PostSearch search = CompiledPattern(project.expression).FindAll(page);
  work.problem = SearchProblem(search);
  const size_t pinnedEnd = engine.PinnedEnd(page);
  // The page's relative times count back from when the forum made it.
  const std::int64_t served = AnswerDate(headers);
  const PageClock clock{.fetchedAt = served != 0 ? served : std::time(nullptr)};
  work.posts.reserve(search.matches.size());
  int oversized = 0;
  for (size_t i = 0; i < search.matches.size(); ++i) {
    FoundPost& found = search.matches[i];
    // A title or an address this long is no thread but a runaway group; shown, it would make
    // every repaint of the lists slow.
    if (found.title.size() > kMaxCaptureBytes || found.address.size() > kMaxCaptureBytes) {
      ++oversized;
      continue;
    }
    if (use == PageUse::Monitoring) {
      found.address = engine.ThreadKey(AbsolutePostAddress(found.address, address));
      const bool wasListed =
          listed && std::find(listed->begin(), listed->end(), found.address) != listed->end();
      if (!wasListed) {
        const size_t spanEnd =
            i + 1 < search.matches.size() ? search.matches[i + 1].offset : page.size();
        ThreadRow row = engine.RowDetails(page, found.offset, spanEnd, clock);
        found.author = std::move(row.author);
        found.posted = row.posted;
      }
    }
    found.sticky = pinnedEnd != Text::npos && found.offset < pinnedEnd;
    work.posts.push_back(std::move(found));
  }
  if (oversized > 0) {
    work.problem += JoinTexts({Gbk("正则匹配到过长的标题或地址（超过 "),
                               IntToText(static_cast<int>(kMaxCaptureBytes / 1024)),
                               Gbk(" KB），已跳过 "), IntToText(oversized), Gbk(" 处！")});
  }
  if (use == PageUse::Monitoring) work.nextPage = engine.PagerNext(page, address);
  work.needsLogin = work.posts.empty() && engine.PageAsksForLogin(page);
  work.pageView = JoinTexts({address, "\r\n", page});
  return work;
}

PageTrouble PageProblem(const PageWork& page, const Project& project) {
  using Kind = PageTrouble::Kind;
  if (page.failure != FetchFailure::None)
    return {.kind = Kind::FetchFailed, .failure = page.failure};
  // Before the status: a redirect to a login page that itself fails still means a login.
  if (page.needsLogin) return {.kind = Kind::NeedsLogin};
  if (page.httpStatus >= 400) return {.kind = Kind::HttpError, .httpStatus = page.httpStatus};
  if (page.fetched && page.posts.empty())
    return {
        .kind = Kind::NoMatch, .detail = page.problem, .boardChanged = !project.lastTitle.empty()};
  return {};
}

Text CharsetOverrideNote(PageCharset declared) {
  if (declared == PageCharset::Undeclared) return {};
  return JoinTexts({Gbk("页面声明为 "), PageCharsetName(declared),
                    Gbk(" 编码，已按声明读取，未按“gbk编码”的勾选！")});
}

size_t MarkerPosition(const PageWork& page, const Text& lastTitle) {
  if (lastTitle.empty()) return page.posts.size();
  for (size_t i = 0; i < page.posts.size(); ++i)
    if (!page.posts[i].sticky && page.posts[i].title == lastTitle) return i;
  return page.posts.size();
}

bool PageIsFull(const PageWork& page, const Project& project) {
  return EngineOf(project).PageIsFull(page.posts.size(), page.nextPage);
}

Text NextPageAddress(const PageWork& page, const Project& project, int pageNumber) {
  return EngineOf(project).NextPageAddress(page.nextPage, project.url, pageNumber);
}

std::vector<Post> SelectNewPosts(const std::vector<PageWork>& pages, const Project& project,
                                 const PostStore& store) {
  std::vector<Post> fresh;
  std::unordered_set<Text> taken;
  // Every thread is looked up, also below the last title: one moved into the board from
  // another sorts by its last reply, among the old ones.
  for (const PageWork& page : pages) {
    for (const FoundPost& found : page.posts) {
      if (store.Known(project.id, found.address) || !taken.insert(found.address).second) continue;
      fresh.push_back({.project = project.id,
                       .site = project.siteName,
                       .title = found.title,
                       .address = found.address,
                       .author = found.author,
                       .posted = found.posted});
    }
  }
  return fresh;
}

}  // namespace qw
