#include <gtest/gtest.h>

#include <string>

#include "discuz/discuz_engine.h"
#include "support/fixtures.h"
#include "support/html_check.h"
#include "web/charset.h"

namespace qw {
namespace {

constexpr const char* kThread = "http://bbs.example.cn/forum.php?mod=viewthread&tid=36";

// The page as the program reads it: in the charset it declares, as UTF-8.
std::string PageOf(const std::string& fixture) {
  const Bytes bytes = test::ReadFixture(fixture);
  return PageBytesToUtf8(bytes, DeclaredCharset({}, bytes));
}

// The thread's own post on the hand-made X3.5 page, without the note of its last edit, the
// hidden anti-copy text, the smilie, the code block's button, the Flash player's script, the
// attachment with its menu and the notice for guests below it; its links absolute against the
// page's <base href>, its picture a link; the reply below it not taken.
const std::string kFirstPost =
    "城南公园的<strong>樱花</strong>开了，周末人会很多，建议早上八点前到。<br>\n"
    "交通：地铁 2 号线到<a href=\"https://map.example.com/?q=%E5%9F%8E%E5%8D%97&amp;z=15\">"
    "城南公园站</a>，<a href=\"http://bbs.example.cn/forum.php?mod=viewthread&amp;tid=12\">"
    "上次的帖子</a>有停车的说明。<br>\n<br>\n"
    "<blockquote><a href=\"http://bbs.example.cn/forum.php?mod=redirect&amp;goto=findpost&amp;"
    "pid=88&amp;ptid=30\">小明 发表于 2026-12-10 21:14</a><br>\n"
    "去年去过，门票 10 元。</blockquote><br>\n"
    " 注意事项：<br>\n"
    "<ul><li>带水</li><li>别踩草坪</li><li>垃圾带走</li></ul><br>\n"
    "时间 人数 <br>8:00 少 <br>\n"
    "<ol><li>门口集合 8:00<br></li><li>\u00a0 \u00a0 午饭自带<br></li></ol>\n"
    "<a href=\"https://img.example.com/sakura.jpg\">[图片]</a><br>\n<br>\n"
    "有问题回帖，别写 &lt;script&gt; 之类的。😀";

TEST(DiscuzFirstPost, TheThreadsOwnPostInEitherCharset) {
  for (const char* fixture : {"viewthread_utf8.html", "viewthread_gbk.html"}) {
    const std::string post = Discuz().FirstPost(PageOf(fixture), kThread);
    EXPECT_EQ(post, kFirstPost) << fixture;
    EXPECT_EQ(test::WhyNotSafeHtml(post), "") << fixture;
  }
}

// A page cut short (the read stops at a size) gives the start of the post, closed.
TEST(DiscuzFirstPost, APageCutShortGivesTheStartOfThePost) {
  const std::string page = PageOf("viewthread_utf8.html");
  const size_t quote = page.find("去年去过");
  ASSERT_NE(quote, std::string::npos);
  const std::string post = Discuz().FirstPost(page.substr(0, quote + 3), kThread);
  EXPECT_EQ(test::WhyNotSafeHtml(post), "") << post;
  EXPECT_EQ(post.substr(post.size() - std::string("<br>\n去</blockquote>").size()),
            "<br>\n去</blockquote>");
  EXPECT_EQ(post.rfind("城南公园的<strong>樱花</strong>", 0), 0u) << post;
}

TEST(DiscuzFirstPost, TheFirstMessageWhateverItsElementAndNothingWithoutOne) {
  const struct {
    const char* name;
    std::string page;
    std::string post;
  } cases[] = {
      {"a poll's message in a div",
       "<div class=\"pcbs\"><div id=\"postmessage_7\" class=\"postmessage\">投票<div>说明</div>"
       "尾</div>后</div><td class=\"t_f\" id=\"postmessage_8\">回复</td>",
       "投票说明<br>尾"},
      {"cells of the post's table counted",
       "<TD class=\"t_f\" id=\"postmessage_1\">a<td>b</TD>c</td>d", "ab c"},
      {"relative links against the thread without a base",
       "<td id=\"postmessage_1\"><a href=\"thread-2-1-1.html\">t</a></td>",
       "<a href=\"http://bbs.example.cn/thread-2-1-1.html\">t</a>"},
      {"a base with line breaks and controls",
       "<base href=\"http://bbs.example.cn/\r\nbb\x01s/\"><td id=\"postmessage_1\">"
       "<a href=\"t.html\">t</a></td>",
       "<a href=\"http://bbs.example.cn/bbs/t.html\">t</a>"},
      {"a guest's notice instead of the thread",
       "<div class=\"alert_info\"><p>抱歉，本帖要求阅读权限高于 10 才能浏览</p></div>", ""},
      {"an id in a script only", "<script>$('postmessage_' + pid)</script>", ""},
      {"no page", "", ""},
  };
  for (const auto& c : cases) {
    const std::string post = Discuz().FirstPost(c.page, kThread);
    EXPECT_EQ(post, c.post) << c.name;
    EXPECT_EQ(test::WhyNotSafeHtml(post), "") << c.name;
  }
}

}  // namespace
}  // namespace qw
