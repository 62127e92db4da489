#include "monitor/monitor_round.h"

#include "monitor/extract_posts.h"
#include "text/codepage.h"

namespace qw {
namespace {

Text ProgressText(int cursor, int count, int posts) {
  return JoinTexts({Gbk("本轮进度："), IntToText(cursor), " / ", IntToText(count),
                    Gbk("　当前帖子数： "), IntToText(posts)});
}

// On the window's thread: the page's new posts and the project's new marker into the stores
// (the lists follow them), the cursor past the project and the progress.
void ApplyPage(WindowOps& window, ProjectStore& projects, PostStore& posts, ProjectId id,
               const Project& project, int cursor, const PageWork& work, const Text& stamp) {
  window.SetText(Control::PageTextView, work.pageView);
  std::vector<NewPost> fresh = SelectNewPosts(work, project.siteName, posts);
  for (NewPost& n : fresh) {
    if (n.position == 0) n.post.time = stamp;
    posts.Insert(n.position, n.post);
  }
  // The project's marker comes from its own page, never from another project's row.
  if (!work.posts.empty()) {
    const bool firstIsNew = !fresh.empty() && fresh.front().position == 0;
    projects.SetMarker(id, work.posts.front().title, firstIsNew ? stamp : Text());
  }
  projects.roundCursor = cursor + 1;
  Text status = ProgressText(projects.roundCursor, projects.Count(), posts.ShownCount());
  if (!work.problem.empty())
    status += JoinTexts({Gbk(" 项目“"), project.siteName, Gbk("”的"), work.problem});
  window.SetStatusText(kStatusMessagePart, status);
  window.SetStatusText(kStatusTimePart, stamp);
}

void EndRound(WindowOps& window, PostStore& posts) {
  posts.Trim();
  window.SetStatusText(
      kStatusMessagePart,
      JoinTexts({Gbk(" 本轮执行完毕！  文章数："), IntToText(posts.ShownCount()), "   ",
                 window.GetText(Control::IntervalEdit), Gbk(" 秒后继续下轮..")}));
}

}  // namespace

Text TimeStampText() {
  TimeValue now = CurrentTime();
  return JoinTexts({IntToText(MonthOf(now)), "-", IntToText(DayOf(now)), " ",
                    IntToText(HourOf(now)), ":", IntToText(MinuteOf(now)), " ",
                    IntToText(SecondOf(now))});
}

void MonitorRound(WindowOps& window, ProjectStore& projects, PostStore& posts, std::stop_token stop,
                  const MonitorTimings& timings) {
  int count = 0, cursor = 0, todo = 0;
  if (!window.RunUnlessStopped(stop, [&] {
        count = projects.Count();
        if (count > 0) projects.roundCursor %= count;
        cursor = projects.roundCursor;
        // Up to 20 projects from the cursor on; with more than 20 the round wraps at the end
        // of the list, so that every project gets its turn.
        todo = count <= kMaxProjectsPerRound ? count - cursor : kMaxProjectsPerRound;
      })) {
    return;
  }
  for (int k = 0; k < todo; ++k) {
    if (cursor >= count) cursor = 0;
    Project project;
    ProjectId id = 0;
    Text stamp;
    if (!window.RunUnlessStopped(stop, [&] {
          projects.roundCursor = cursor;
          stamp = TimeStampText();
          window.SetStatusText(kStatusMessagePart, Gbk("正在获取..."));
          // A project deleted since the round began leaves nothing to fetch.
          if (const Project* p = projects.At(cursor)) project = *p;
          id = projects.IdAt(cursor);
        })) {
      return;
    }
    const PageWork work = ExtractPosts(PageUse::Monitoring, project, stop);
    // The cursor moves on together with the project's posts: a stop before that leaves it at
    // this project, which the next round fetches again.
    if (!window.RunUnlessStopped(
            stop, [&] { ApplyPage(window, projects, posts, id, project, cursor, work, stamp); })) {
      return;
    }
    ++cursor;
    if (k + 1 < todo && !WindowOps::Sleep(timings.projectPauseMs, stop)) return;
  }
  window.RunUnlessStopped(stop, [&] { EndRound(window, posts); });
}

}  // namespace qw
