#include "monitor/extract_posts.h"

#include <vector>

#include "monitor/post_pattern.h"
#include "projects/settings.h"
#include "text/codepage.h"
#include "web/charset.h"
#include "web/guarded_request.h"

namespace qw {
namespace {

ExtractValues ReadValues(int mode, int projectIndex, WindowOps& window) {
  ExtractValues v;
  if (mode == kTestMode) {
    v.listAddress = window.GetText(Control::ListUrlEdit);
    v.expression = window.GetText(Control::RegexCombo);
    v.gbk = window.IsTicked(Control::GbkCheck);
    return v;
  }
  Control list = Control::ProjectList;
  v.siteName = window.Cell(list, projectIndex, kSiteNameColumn);
  v.listAddress = window.Cell(list, projectIndex, kUrlColumn);
  v.expression = window.Cell(list, projectIndex, kRegexColumn);
  v.gbk = window.Cell(list, projectIndex, kGbkColumn) != "0";
  v.lastPostMarker = window.Cell(list, projectIndex, kLastTitleColumn);
  return v;
}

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

// Test mode's message: the titles found, last to first, one per line.
Text TestModeMessage(const PostSearch& search) {
  Text collected;
  for (auto m = search.matches.rbegin(); m != search.matches.rend(); ++m) {
    collected += m->title;
    collected += "\r\n";
  }
  return collected;
}

void TestModeReport(WindowOps& window, const PostSearch& search, const Text& message) {
  int n = static_cast<int>(search.matches.size());
  window.MessageBox(message, JoinTexts({Gbk("共 "), IntToText(n), Gbk(" 条记录")}));
  if (n >= 1) window.SetDisabled(Control::SubmitButton, false);
  window.SetStatusText(kStatusMessagePart, Gbk("测试完成！") + SearchProblem(search));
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

Text ExtractPosts(int mode, int projectIndex, WindowOps& window, MonitorState& state,
                  std::stop_token stop, const std::function<void()>& whenDone) {
  ExtractValues v;
  if (!window.RunUnlessStopped(stop, [&] { v = ReadValues(mode, projectIndex, window); })) {
    return {};
  }

  Text address = WithInajax(v.listAddress);
  if (stop.stop_requested()) return {};
  Bytes answer = [&] {
    FetchResult r = GuardedRequest(address, {}, stop);
    return r.Ok() ? std::move(r.body) : Bytes();
  }();
  if (stop.stop_requested()) return {};
  return TakePosts(mode, projectIndex, v, address, answer, window, state, stop, whenDone);
}

Text TakePosts(int mode, int projectIndex, const ExtractValues& v, const Text& address,
               const Bytes& answer, WindowOps& window, MonitorState& state,
               const std::stop_token& stop, const std::function<void()>& whenDone) {
  // A failed fetch gives nothing, a late one the time-out text: neither is a page.
  bool fetched = !answer.empty() && answer != TimeoutMessage();
  Text page = v.gbk ? BytesToText(answer) : Utf8BytesToGbkText(answer);

  PageCut cut;
  if (mode == kTestMode) {
    cut.fragment = page;
  } else if (fetched) {
    cut = CutThreadList(page, v.lastPostMarker);
  } else {
    cut = CutThreadList({}, {});
  }
  PostPattern pattern(v.expression);
  PostSearch search = pattern.FindAll(cut.fragment);
  // Long texts are put together here rather than on the window's thread.
  const Text pageView =
      JoinTexts({address, "\r\n", cut.startMarker, "\r\n", cut.endMarker, "\r\n", cut.fragment});

  if (mode == kTestMode) {
    const Text message = TestModeMessage(search);
    window.RunUnlessStopped(stop, [&] {
      window.SetText(Control::PageTextView, pageView);
      TestModeReport(window, search, message);
      if (whenDone) whenDone();
    });
    return SearchProblem(search);
  }

  // The new-post test: a short fragment is all new; otherwise the digest decides, and the
  // second known post ends the search.
  struct NewPost {
    int position;  // 0-based match number
    Text title, address;
  };
  std::vector<NewPost> newPosts;
  Text firstTitle;
  bool firstIsNew = false;
  int n = static_cast<int>(search.matches.size());
  int known = 0;
  for (int i = 0; i < n; ++i) {
    const PostMatch& m = search.matches[i];
    Text postAddress = AbsolutePostAddress(m.address, address);
    if (i == 0) firstTitle = m.title;
    if (n >= 5 && state.seenDigest.Contains(v.siteName + postAddress)) {
      if (++known == 2) break;
      continue;
    }
    if (i == 0) firstIsNew = true;
    newPosts.push_back({i, m.title, postAddress});
  }
  Text problem = SearchProblem(search);
  if (!problem.empty()) problem = JoinTexts({Gbk(" 项目“"), v.siteName, Gbk("”的"), problem});

  window.RunUnlessStopped(stop, [&] {
    window.SetText(Control::PageTextView, pageView);
    for (const NewPost& post : newPosts) {
      int row = window.InsertRow(Control::PostList, post.position);
      window.SetCell(Control::PostList, row, kPostSiteColumn, v.siteName);
      window.SetCell(Control::PostList, row, kPostTitleColumn, post.title);
      window.SetCell(Control::PostList, row, kPostAddressColumn, post.address);
      if (post.position == 0)
        window.SetCell(Control::PostList, row, kPostTimeColumn, state.lastTimeStamp);
    }
    // The project's marker comes from its own page, never from another project's row.
    if (n >= 1) {
      window.SetCell(Control::ProjectList, projectIndex, kLastTitleColumn, firstTitle);
      if (firstIsNew) {
        window.SetCell(Control::ProjectList, projectIndex, kLastTimeColumn, state.lastTimeStamp);
      }
    }
    if (!problem.empty()) window.SetStatusText(kStatusMessagePart, problem);
    if (whenDone) whenDone();
  });
  return problem;
}

}  // namespace qw
