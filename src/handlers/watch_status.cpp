#include "handlers/watch_status.h"

#include <algorithm>

#include "lists/trouble_text.h"
#include "monitor/extract_posts.h"
#include "text/codepage.h"

namespace qw {
namespace {

const Text kNetworkDown = Gbk("连不上任何一个论坛，网络可能断了，恢复后接着检查");

// " 项目“site”" followed by what is said of it.
Text OfProject(const Text& site, const Text& said) {
  return JoinTexts({Gbk(" 项目“"), site, Gbk("”"), said});
}

// "  n 个项目出了问题（见论坛列表）：a、b"
Text TroubledText(const std::vector<Text>& sites) {
  Text text = JoinTexts({Gbk("  "), IntToText(static_cast<int>(sites.size())),
                         Gbk(" 个项目出了问题（见论坛列表）：")});
  for (size_t i = 0; i < sites.size(); ++i) text += (i ? Gbk("、") : Text()) + sites[i];
  return text;
}

Text PageLimitText(int pages) {
  return JoinTexts({Gbk("的新帖超过 "), IntToText(pages), Gbk(" 页，可能漏掉了一些帖子！")});
}

}  // namespace

Text CheckText(const CheckReport& r) {
  Text text = JoinTexts({Gbk("本轮进度："), IntToText(r.passChecked), " / ", IntToText(r.passTotal),
                         Gbk("　当前帖子数： "), IntToText(r.shownPosts)});
  const Text trouble = TroubleText(r.trouble);
  if (r.networkDown)
    text += " " + kNetworkDown;
  else if (!trouble.empty())
    text += OfProject(r.site, Gbk("：") + trouble);
  if (r.recorded > 0)
    text += OfProject(r.site, JoinTexts({Gbk("第一次检查：记下了 "), IntToText(r.recorded),
                                         Gbk(" 个帖子，以后只报新帖")}));
  if (!r.searchNote.empty()) text += OfProject(r.site, Gbk("的") + r.searchNote);
  if (r.charsetOverride != PageCharset::Undeclared)
    text += OfProject(r.site, Gbk("的") + CharsetOverrideNote(r.charsetOverride));
  if (r.pagerElsewhere) text += OfProject(r.site, Gbk("的下一页链接指向别的网站，没有跟随！"));
  if (!r.postsNotKept.empty()) text += JoinTexts({" ", Gbk(r.postsNotKept)});
  if (r.pageLimit > 0) text += OfProject(r.site, PageLimitText(r.pageLimit));
  // The other rows' trouble stays in view while this check has nothing newer to say of them.
  if (std::any_of(r.troubledNow.begin(), r.troubledNow.end(),
                  [&](const Text& site) { return site != r.site; }))
    text += TroubledText(r.troubledNow);
  return text;
}

Text CheckTimeText(const CheckReport& r) {
  using Kind = PageTrouble::Kind;
  const Kind kind = r.trouble.kind;
  const bool failed = r.networkDown || kind == Kind::FetchFailed || kind == Kind::HttpError ||
                      kind == Kind::NeedsLogin;
  return failed ? r.stamp + Gbk(" 取得失败") : r.stamp;
}

Text PassEndText(const PassReport& r, size_t newPosts) {
  // What this pass found, and how long 最新更新 is: two numbers, each named.
  Text text = JoinTexts({Gbk(" 本轮执行完毕！  本轮新帖："), IntToText(static_cast<int>(newPosts)),
                         Gbk(" 条  最新更新共 "), IntToText(r.shownPosts), Gbk(" 条   "),
                         std::to_string(r.secondsToNext), Gbk(" 秒后继续下轮..")});
  if (r.networkDown) text += Gbk("  ") + kNetworkDown;
  if (!r.troubled.empty()) text += TroubledText(r.troubled);
  for (const Text& site : r.pageLimited) text += OfProject(site, PageLimitText(r.pageLimit));
  if (!r.overloadedHosts.empty()) {
    text += JoinTexts({Gbk("  "), IntToText(static_cast<int>(r.overloadedHosts.size())),
                       Gbk(" 个网站的项目太多，无法都按时查完（见论坛列表）：")});
    int i = 0;
    for (const Text& host : r.overloadedHosts) text += (i++ ? Gbk("、") : Text()) + host;
  }
  // Until a write succeeds again, these posts would be reported anew after a restart.
  if (r.postsNotKept) text += Gbk(kPostsNotKeptText);
  if (r.pruned > 0)
    text += Gbk("  清理了 " + WithThousands(r.pruned) + " 条 " + std::to_string(r.keepDays) +
                " 天前的帖子");
  if (r.pruned < 0) text += Gbk("  " + r.pruneProblem);
  return text;
}

void WatchStatus::Show(const Text& text) {
  shown_ = text;
  window_.SetStatusText(kStatusMessagePart, text);
}

void WatchStatus::CheckEnded(const CheckReport& report) {
  pass_.reset();
  sent_.clear();
  window_.SetText(Control::PageTextView, report.pageView);
  Show(CheckText(report));
  window_.SetStatusText(kStatusTimePart, CheckTimeText(report));
}

void WatchStatus::PassEnded(const PassReport& report) {
  pass_ = report;
  passFound_ = report.found.size();
  pass_->found.clear();
  sent_.clear();
  Show(PassEndText(report, passFound_));
  if (ended_) ended_(report.found);
}

void WatchStatus::PostsSent(const Text& report) {
  if (pass_) sent_ += report;
  Show(window_.StatusText(kStatusMessagePart) + report);
}

void WatchStatus::Waiting(long long secondsToNext) {
  // Another text took the bar (a save, a trial): it stays.
  if (!pass_ || window_.StatusText(kStatusMessagePart) != shown_) return;
  pass_->secondsToNext = secondsToNext;
  Show(PassEndText(*pass_, passFound_) + sent_);
}

}  // namespace qw
