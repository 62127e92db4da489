// Monitoring's events as the status bar says them, fed in the order a watch tells them: a
// warning stays in view until something newer is said of its project, the time on the right
// tells a failed fetch, and the seconds to the next check count down.
#include "handlers/watch_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using Kind = PageTrouble::Kind;

CheckReport Check(const char* site, int checked, std::vector<Text> troubledNow,
                  PageTrouble trouble = {}, int pageLimit = 0) {
  return {.site = site,
          .passChecked = checked,
          .passTotal = 3,
          .shownPosts = 7,
          .trouble = trouble,
          .pageLimit = pageLimit,
          .troubledNow = std::move(troubledNow),
          .stamp = "12-12 14:03:0" + std::to_string(checked)};
}

const PageTrouble kRefused{.kind = Kind::FetchFailed, .failure = FetchFailure::Refused};

// Three projects a, b and c checked back to back: c fails, then b's new posts fill every page,
// then c answers again.
TEST(WatchStatus, AWarningStaysUntilItsProjectHasSomethingNewerToSay) {
  MemoryWindow window;
  WatchStatus status(window);
  const PassReport firstEnd{.shownPosts = 7, .secondsToNext = 0, .troubled = {"c"}};
  // The second pass found two posts, which the count keeps saying as the wait counts down.
  const PassReport secondEnd{.shownPosts = 7,
                             .secondsToNext = 9,
                             .pageLimited = {"b"},
                             .pageLimit = 5,
                             .found = {Post{.title = "x"}, Post{.title = "y"}}};
  const struct {
    std::function<void()> event;
    const char* message;
    const char* time;  // nullptr: as before
  } steps[] = {
      {[&] { status.CheckEnded(Check("a", 1, {})); }, "本轮进度：1 / 3　当前帖子数： 7",
       "12-12 14:03:01"},
      {[&] { status.CheckEnded(Check("b", 2, {})); }, "本轮进度：2 / 3　当前帖子数： 7",
       "12-12 14:03:02"},
      {[&] { status.CheckEnded(Check("c", 3, {"c"}, kRefused)); },
       "本轮进度：3 / 3　当前帖子数： 7 项目“c”：网站拒绝连接", "12-12 14:03:03 取得失败"},
      {[&] { status.PassEnded(firstEnd); },
       " 本轮执行完毕！  本轮新帖：0 条  最新更新共 7 条   0 秒后继续下轮..  1 "
       "个项目出了问题（见论坛列表）：c",
       nullptr},
      // The next pass at once: its progress keeps c's failure in view.
      {[&] { status.CheckEnded(Check("a", 1, {"c"})); },
       "本轮进度：1 / 3　当前帖子数： 7  1 个项目出了问题（见论坛列表）：c", "12-12 14:03:01"},
      {[&] {
         status.CheckEnded(Check("b", 2, {"b", "c"}, {}, 5));
       },
       "本轮进度：2 / 3　当前帖子数： 7 项目“b”的新帖超过 5 页，可能漏掉了一些帖子！  2 "
       "个项目出了问题（见论坛列表）：b、c",
       "12-12 14:03:02"},
      {[&] { status.CheckEnded(Check("c", 3, {"b"})); },
       "本轮进度：3 / 3　当前帖子数： 7  1 个项目出了问题（见论坛列表）：b", "12-12 14:03:03"},
      {[&] { status.PassEnded(secondEnd); },
       " 本轮执行完毕！  本轮新帖：2 条  最新更新共 7 条   9 秒后继续下轮.. 项目“b”的新帖超过 5 "
       "页，可能漏掉了一些帖子！",
       nullptr},
      // The wait counts down, keeping what POST到网站 said after the end.
      {[&] { status.Waiting(8); },
       " 本轮执行完毕！  本轮新帖：2 条  最新更新共 7 条   8 秒后继续下轮.. 项目“b”的新帖超过 5 "
       "页，可能漏掉了一些帖子！",
       nullptr},
      {[&] { status.PostsSent(Gbk("  POST到网站：已发送 1 个新帖")); },
       " 本轮执行完毕！  本轮新帖：2 条  最新更新共 7 条   8 秒后继续下轮.. 项目“b”的新帖超过 5 "
       "页，可能漏掉了一些帖子！"
       "  POST到网站：已发送 1 个新帖",
       nullptr},
      {[&] { status.Waiting(7); },
       " 本轮执行完毕！  本轮新帖：2 条  最新更新共 7 条   7 秒后继续下轮.. 项目“b”的新帖超过 5 "
       "页，可能漏掉了一些帖子！"
       "  POST到网站：已发送 1 个新帖",
       nullptr},
      // Another text took the bar: the count leaves it.
      {[&] { window.SetStatusText(kStatusMessagePart, Gbk(" 已复制帖子地址")); }, " 已复制帖子地址",
       nullptr},
      {[&] { status.Waiting(6); }, " 已复制帖子地址", nullptr},
      // A check ends the wait: a late count changes nothing.
      {[&] { status.CheckEnded(Check("a", 1, {})); }, "本轮进度：1 / 3　当前帖子数： 7",
       "12-12 14:03:01"},
      {[&] { status.Waiting(5); }, "本轮进度：1 / 3　当前帖子数： 7", nullptr},
  };
  std::string time = "";
  int n = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(n++);
    step.event();
    if (step.time) time = step.time;
    EXPECT_EQ(Utf8(window.StatusText(kStatusMessagePart)), step.message);
    EXPECT_EQ(Utf8(window.StatusText(kStatusTimePart)), time);
  }
}

// Old posts forgotten at a pass's end are counted on its text; a prune that failed says why.
TEST(WatchStatus, APassEndSaysWhatThePruneOfOldPostsDid) {
  const struct {
    int pruned;
    const char* problem;
    const char* after;  // what follows the pass's own words
  } cases[] = {
      {0, "", ""},
      {12345, "", "  清理了 12,345 条 30 天前的帖子"},
      {-1, "帖子数据库清理失败：disk I/O error", "  帖子数据库清理失败：disk I/O error"},
  };
  for (const auto& c : cases) {
    const PassReport end{
        .secondsToNext = 5, .pruned = c.pruned, .keepDays = 30, .pruneProblem = c.problem};
    EXPECT_EQ(Utf8(PassEndText(end, 0)),
              std::string(" 本轮执行完毕！  本轮新帖：0 条  最新更新共 0 条   5 秒后继续下轮..") +
                  c.after)
        << c.pruned;
  }
}

// The right part says the fetch failed when no list came back (or no forum answered), and
// shows the check's time alone when the page came, whatever was found on it.
TEST(WatchStatus, TheTimeOnTheRightSaysWhenTheListWasNotHad) {
  const struct {
    PageTrouble trouble;
    bool networkDown;
    bool failed;
  } cases[] = {
      {{}, false, false},
      {kRefused, false, true},
      {{.kind = Kind::FetchFailed, .failure = FetchFailure::TimedOut}, true, true},
      {{.kind = Kind::HttpError, .httpStatus = 500}, false, true},
      {{.kind = Kind::NeedsLogin}, false, true},
      {{.kind = Kind::NoMatch}, false, false},  // the page came; the row says what is wrong
  };
  for (const auto& c : cases) {
    CheckReport report = Check("a", 1, {}, c.trouble);
    report.networkDown = c.networkDown;
    EXPECT_EQ(Utf8(CheckTimeText(report)), c.failed ? "12-12 14:03:01 取得失败" : "12-12 14:03:01")
        << static_cast<int>(c.trouble.kind);
  }
}

}  // namespace
}  // namespace qw
