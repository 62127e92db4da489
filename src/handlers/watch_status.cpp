#include "handlers/watch_status.h"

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
  if (r.pageLimit > 0)
    text += OfProject(r.site, JoinTexts({Gbk("的新帖超过 "), IntToText(r.pageLimit),
                                         Gbk(" 页，可能漏掉了一些帖子！")}));
  return text;
}

Text PassEndText(const PassReport& r) {
  Text text = JoinTexts({Gbk(" 本轮执行完毕！  文章数："), IntToText(r.shownPosts), "   ",
                         std::to_string(r.secondsToNext), Gbk(" 秒后继续下轮..")});
  if (r.networkDown) text += Gbk("  ") + kNetworkDown;
  if (!r.troubled.empty()) {
    text += JoinTexts({Gbk("  "), IntToText(static_cast<int>(r.troubled.size())),
                       Gbk(" 个项目出了问题（见论坛列表）：")});
    for (size_t i = 0; i < r.troubled.size(); ++i) text += (i ? Gbk("、") : Text()) + r.troubled[i];
  }
  if (!r.overloadedHosts.empty()) {
    text += JoinTexts({Gbk("  "), IntToText(static_cast<int>(r.overloadedHosts.size())),
                       Gbk(" 个网站的项目太多，无法都按时查完（见论坛列表）：")});
    int i = 0;
    for (const Text& host : r.overloadedHosts) text += (i++ ? Gbk("、") : Text()) + host;
  }
  // Until a write succeeds again, these posts would be reported anew after a restart.
  if (r.postsNotKept) text += Gbk(kPostsNotKeptText);
  return text;
}

void WatchStatus::CheckEnded(const CheckReport& report) {
  window_.SetText(Control::PageTextView, report.pageView);
  window_.SetStatusText(kStatusMessagePart, CheckText(report));
  window_.SetStatusText(kStatusTimePart, report.stamp);
}

void WatchStatus::PassEnded(const PassReport& report) {
  window_.SetStatusText(kStatusMessagePart, PassEndText(report));
  if (ended_) ended_(report.found);
}

void WatchStatus::PostsSent(const Text& report) {
  window_.SetStatusText(kStatusMessagePart, window_.StatusText(kStatusMessagePart) + report);
}

}  // namespace qw
