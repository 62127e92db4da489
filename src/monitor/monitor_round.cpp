#include "monitor/monitor_round.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "monitor/extract_posts.h"
#include "text/codepage.h"
#include "web/url.h"

namespace qw {
namespace {

// A burst of new threads is followed to the next pages of the list, up to this many pages.
constexpr int kMaxPagesPerOutcome = 5;
// A project's first check knows this many pages of its list without reporting them: old
// threads that slide up from page 2 as others are deleted are then not taken for new.
constexpr int kFirstCheckPages = 2;

Text ProgressText(int cursor, int count, int posts) {
  return JoinTexts({Gbk("本轮进度："), IntToText(cursor), " / ", IntToText(count),
                    Gbk("　当前帖子数： "), IntToText(posts)});
}

// What a project's turn gave: its list pages, from the first on.
struct Outcome {
  std::vector<PageWork> pages;
  bool pageLimitReached = false;  // the last page was all new, and no more were fetched
  bool pagerElsewhere = false;    // the last page's next page is on another host: not fetched
};

// Whether the last page reached what earlier rounds saw: the last title, or a known post.
// Known posts live on the window's thread, so this costs a trip there.
bool ReachesWhatWasSeen(WindowOps& window, const PostStore& posts, const Project& project,
                        const PageWork& page, const std::stop_token& stop, bool& stopped) {
  if (MarkerPosition(page, project.lastTitle) < page.posts.size()) return true;
  bool known = false;
  stopped = !window.RunUnlessStopped(stop, [&] {
    for (const FoundPost& found : page.posts)
      if (!found.sticky && posts.Known(project.id, found.address)) known = true;
  });
  return known;
}

// Fetches the project's first list page and, when every thread on it is new, the pages after
// it; at the project's first check, its first two pages. False when a stop came first.
bool FetchOutcome(WindowOps& window, const PostStore& posts, Fetcher& fetcher,
                  const Project& project, bool firstCheck, const MonitorTimings& timings,
                  const std::stop_token& stop, Outcome& outcome) {
  outcome.pages.push_back(
      ExtractPosts(fetcher, PageUse::Monitoring, project, stop, timings.fetchTimeoutSeconds));
  if (stop.stop_requested()) return false;
  for (;;) {
    const PageWork& last = outcome.pages.back();
    if (!last.fetched || !PageIsFull(last, project)) break;
    const int fetched = static_cast<int>(outcome.pages.size());
    if (firstCheck) {
      if (fetched == kFirstCheckPages) break;
    } else {
      bool stopped = false;
      if (ReachesWhatWasSeen(window, posts, project, last, stop, stopped) || stopped) break;
      if (fetched == kMaxPagesPerOutcome) {
        outcome.pageLimitReached = true;
        break;
      }
    }
    // Only the forum's own pages are fetched: its cookie goes with them. A pager that leads to
    // another host is neither followed nor guessed around.
    if (!last.nextPage.empty() && !SameHost(last.nextPage, project.url)) {
      outcome.pagerElsewhere = true;
      break;
    }
    const int next = static_cast<int>(outcome.pages.size()) + 1;
    const Text address = NextPageAddress(last, project, next);
    if (!WindowOps::Sleep(timings.projectPauseMs, stop)) return false;
    outcome.pages.push_back(FetchListPage(fetcher, PageUse::Monitoring, project, address, stop,
                                          timings.fetchTimeoutSeconds));
    if (stop.stop_requested()) return false;
  }
  return !stop.stop_requested();
}

// On the window's thread: the outcome's new posts, the project's new marker and what went
// wrong into the stores (the lists follow them), the cursor past the project and the
// progress. At the project's first check its threads are known from then on, not reported.
// Returns what went wrong with the page, "" for nothing.
Text ApplyOutcome(WindowOps& window, ProjectStore& projects, PostStore& posts, ProjectHandle handle,
                  const Project& project, bool firstCheck, int cursor, const Outcome& outcome,
                  const Text& stamp, std::vector<Post>& found) {
  const PageWork& first = outcome.pages.front();
  window.SetText(Control::PageTextView, first.pageView);
  std::vector<Post> fresh = SelectNewPosts(outcome.pages, project, posts);
  // The marker is the newest thread in date order: the first one below the pinned ones. Its
  // time is when it was first found.
  auto newest = std::find_if(first.posts.begin(), first.posts.end(),
                             [](const FoundPost& found) { return !found.sticky; });
  if (newest != first.posts.end()) {
    const bool isNew =
        !firstCheck && std::any_of(fresh.begin(), fresh.end(), [&](const Post& post) {
          return post.address == newest->address;
        });
    projects.SetMarker(handle, newest->title, isNew ? stamp : Text());
  }
  for (Post& post : fresh) post.time = stamp;
  const int recorded = firstCheck ? static_cast<int>(fresh.size()) : 0;
  std::string unsaved;
  if (firstCheck) {
    unsaved = posts.Record(std::move(fresh), std::time(nullptr));
  } else {
    found.insert(found.begin(), fresh.begin(), fresh.end());
    unsaved = posts.Add(std::move(fresh), std::time(nullptr));
  }
  const Text trouble = PageProblem(first, project);
  projects.SetProblem(handle, trouble);
  projects.roundCursor = cursor + 1;
  Text status = ProgressText(projects.roundCursor, projects.Count(), posts.ShownCount());
  if (!trouble.empty()) status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”："), trouble});
  if (recorded > 0)
    status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”第一次检查：记下了 "),
                         IntToText(recorded), Gbk(" 个帖子，以后只报新帖")});
  if (!first.problem.empty() && first.problem != trouble)
    status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”的"), first.problem});
  // Said once for the project, however many of its pages declared a charset of their own.
  for (const PageWork& page : outcome.pages) {
    if (page.charsetOverride == PageCharset::Undeclared) continue;
    status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”的"), CharsetOverrideNote(page)});
    break;
  }
  if (outcome.pagerElsewhere)
    status +=
        JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”的下一页链接指向别的网站，没有跟随！")});
  if (!unsaved.empty()) status += JoinTexts({" ", Gbk(unsaved)});
  if (outcome.pageLimitReached)
    status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”的新帖超过 "),
                         IntToText(kMaxPagesPerOutcome), Gbk(" 页，可能漏掉了一些帖子！")});
  window.SetStatusText(kStatusMessagePart, status);
  window.SetStatusText(kStatusTimePart, stamp);
  return trouble;
}

// troubled: the projects whose pages went wrong this round, which the text keeps in view.
void EndRound(WindowOps& window, PostStore& posts, const std::vector<Text>& troubled,
              const Text& seconds) {
  posts.Trim();
  Text text = JoinTexts({Gbk(" 本轮执行完毕！  文章数："), IntToText(posts.ShownCount()), "   ",
                         seconds, Gbk(" 秒后继续下轮..")});
  if (!troubled.empty()) {
    text += JoinTexts({Gbk("  "), IntToText(static_cast<int>(troubled.size())),
                       Gbk(" 个项目出了问题（见论坛列表）：")});
    for (size_t i = 0; i < troubled.size(); ++i) text += (i ? Gbk("、") : Text()) + troubled[i];
  }
  // Until a write succeeds again, these posts would be reported anew after a restart.
  if (posts.WriteFailing()) text += Gbk(kPostsNotKeptText);
  window.SetStatusText(kStatusMessagePart, text);
}

}  // namespace

Text TimeStampText() {
  TimeValue now = CurrentTime();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d", MonthOf(now), DayOf(now),
                HourOf(now), MinuteOf(now), SecondOf(now));
  return text;
}

void MonitorRound(WindowOps& window, ProjectStore& projects, PostStore& posts, Fetcher& fetcher,
                  std::stop_token stop, const MonitorTimings& timings, const RoundEnded& ended,
                  std::optional<std::chrono::steady_clock::time_point> nextStart) {
  int count = 0, cursor = 0, todo = 0;
  PostTarget target;
  if (!window.RunUnlessStopped(stop, [&] {
        target = ReadPostTarget(window);
        count = projects.Count();
        if (count > 0) projects.roundCursor %= count;
        cursor = projects.roundCursor;
        // Up to 20 projects from the cursor on; with more than 20 the round wraps at the end
        // of the list, so that every project gets its turn.
        todo = count <= kMaxProjectsPerRound ? count - cursor : kMaxProjectsPerRound;
      })) {
    return;
  }
  std::vector<Text> troubled;
  std::vector<Post> found;         // newest first: a later project's posts go on top
  std::vector<SitePost> outgoing;  // the same posts for POST到网站, in the same order
  for (int k = 0; k < todo; ++k) {
    if (cursor >= count) cursor = 0;
    Project project;
    ProjectHandle handle = 0;
    Text stamp;
    bool firstCheck = false;
    if (!window.RunUnlessStopped(stop, [&] {
          projects.roundCursor = cursor;
          stamp = TimeStampText();
          // A project deleted since the round began leaves nothing to fetch.
          if (const Project* p = projects.At(cursor)) project = *p;
          handle = projects.HandleAt(cursor);
          firstCheck = !project.id.empty() && !posts.KnowsProject(project.id);
        })) {
      return;
    }
    Outcome outcome;
    if (!FetchOutcome(window, posts, fetcher, project, firstCheck, timings, stop, outcome)) return;
    // The cursor moves on together with the project's posts: a stop before that leaves it at
    // this project, which the next round fetches again.
    Text trouble;
    const size_t foundBefore = found.size();
    if (!window.RunUnlessStopped(stop, [&] {
          trouble = ApplyOutcome(window, projects, posts, handle, project, firstCheck, cursor,
                                 outcome, stamp, found);
        })) {
      return;
    }
    if (target.chosen) {
      std::vector<SitePost> fresh;
      for (size_t i = 0; i < found.size() - foundBefore; ++i)
        fresh.push_back(SitePostOf(found[i], project));
      outgoing.insert(outgoing.begin(), fresh.begin(), fresh.end());
    }
    if (!trouble.empty()) troubled.push_back(project.siteName);
    ++cursor;
    if (k + 1 < todo && !WindowOps::Sleep(timings.projectPauseMs, stop)) return;
  }
  window.RunUnlessStopped(stop, [&] {
    Text seconds;
    if (nextStart) {
      const auto left = *nextStart - std::chrono::steady_clock::now();
      const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
      seconds = std::to_string(std::max(0LL, (ms + timings.msPerSecond - 1) / timings.msPerSecond));
    } else {
      seconds = window.GetText(Control::IntervalEdit);
    }
    EndRound(window, posts, troubled, seconds);
    if (ended) ended(found);
  });
  if (!target.chosen || stop.stop_requested()) return;
  // After the window work, so that the list and the end of the round never wait for the
  // receiver; a stop abandons the POST at once.
  const Text report =
      SendPostsToSite(fetcher, target.address, outgoing, stop, timings.postTimeoutSeconds);
  if (report.empty()) return;
  window.RunUnlessStopped(stop, [&] {
    window.SetStatusText(kStatusMessagePart, window.StatusText(kStatusMessagePart) + report);
  });
}

}  // namespace qw
