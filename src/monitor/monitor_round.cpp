#include "monitor/monitor_round.h"

#include <vector>

#include "monitor/extract_posts.h"
#include "text/codepage.h"

namespace qw {
namespace {

Text ProgressText(int cursor, int count, int posts) {
  return JoinTexts({Gbk("本轮进度："), IntToText(cursor), " / ", IntToText(count),
                    Gbk("　当前帖子数： "), IntToText(posts)});
}

// Steps 4 to 8 of a round: the digest from PostList, the trim, the end-of-round text.
void EndRound(WindowOps& window, MonitorState& state) {
  state.postRowCount = window.RowCount(Control::PostList);
  std::vector<Text> lines;
  lines.reserve(static_cast<size_t>(state.postRowCount));
  for (int row = 0; row < state.postRowCount; ++row) {
    lines.push_back(window.Cell(Control::PostList, row, kPostSiteColumn) +
                    window.Cell(Control::PostList, row, kPostAddressColumn));
  }
  state.seenDigest.AddInFront(lines);
  window.SetText(Control::PageTextView, state.seenDigest.Contents());
  for (int row = state.postRowCount - 1; row >= kMaxPostRows; --row) {
    window.DeleteRow(Control::PostList, row);
  }
  window.SetStatusText(
      kStatusMessagePart,
      JoinTexts({Gbk(" 本轮执行完毕！  文章数："), IntToText(window.RowCount(Control::PostList)),
                 "   ", window.GetText(Control::IntervalEdit), Gbk(" 秒后继续下轮..")}));
}

}  // namespace

Text TimeStampText(MonitorState& state) {
  TimeValue now = CurrentTime();
  state.lastTimeStamp =
      JoinTexts({IntToText(MonthOf(now)), "-", IntToText(DayOf(now)), " ", IntToText(HourOf(now)),
                 ":", IntToText(MinuteOf(now)), " ", IntToText(SecondOf(now))});
  return state.lastTimeStamp;
}

void MonitorRound(WindowOps& window, MonitorState& state, std::stop_token stop,
                  const MonitorTimings& timings) {
  int count = 0, cursor = 0, todo = 0;
  if (!window.RunUnlessStopped(stop, [&] {
        count = state.projectCount;
        if (count > 0) state.roundCursor %= count;
        cursor = state.roundCursor;
        // Up to 20 projects from the cursor on; with more than 20 the round wraps at the end
        // of the list, so that every project gets its turn.
        todo = count <= kMaxProjectsPerRound ? count - cursor : kMaxProjectsPerRound;
      })) {
    return;
  }
  for (int k = 0; k < todo; ++k) {
    if (cursor >= count) cursor = 0;
    if (!window.RunUnlessStopped(stop, [&] {
          state.roundCursor = cursor;
          TimeStampText(state);
          window.SetStatusText(kStatusMessagePart, Gbk("正在获取..."));
        })) {
      return;
    }
    // The cursor moves on together with the project's posts: a stop before that leaves it at
    // this project, which the next round fetches again.
    Text problem = ExtractPosts(kMonitoringMode, cursor, window, state, stop,
                                [&] { state.roundCursor = cursor + 1; });
    ++cursor;
    if (!window.RunUnlessStopped(stop, [&] {
          Text progress = ProgressText(state.roundCursor, state.projectCount,
                                       window.RowCount(Control::PostList));
          if (!problem.empty()) progress += problem;
          window.SetStatusText(kStatusMessagePart, progress);
          window.SetStatusText(kStatusTimePart, state.lastTimeStamp);
        })) {
      return;
    }
    if (k + 1 < todo && !WindowOps::Sleep(timings.projectPauseMs, stop)) return;
  }
  window.RunUnlessStopped(stop, [&] { EndRound(window, state); });
}

}  // namespace qw
