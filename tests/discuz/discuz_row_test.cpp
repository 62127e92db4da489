// What a Discuz list row says of its thread: who posted it and when, in the forms Discuz's
// dgmdate() writes a time.
#include <gtest/gtest.h>

#include <chrono>

#include "discuz/discuz_engine.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr int kChina = 8 * 3600;

// Unix seconds of a local time at the given offset.
std::int64_t At(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                int second = 0, int offset = kChina) {
  const std::chrono::sys_days date{std::chrono::year(year) / month / day};
  return date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second - offset;
}

// When the captured pages were fetched: 2026-12-11 11:47:45 in China.
const PageClock kFetched{.fetchedAt = At(2026, 12, 11, 11, 47, 45)};

TEST(DiscuzPostedTime, EveryFormOfTheTimeShownForAThread) {
  const PageClock afterMidnight{.fetchedAt = At(2026, 12, 11, 0, 0, 30)};
  const PageClock unknown{};
  const PageClock london{.fetchedAt = At(2026, 12, 11, 3, 47, 45, 0), .utcOffsetSeconds = 0};
  const struct {
    const char* title;  // of the <span> around the shown text
    const char* shown;  // UTF-8 here, GBK as the function reads it
    const PageClock& clock;
    std::int64_t posted;
  } cases[] = {
      // Today: counted back from the fetch.
      {"2026-12-11", "4 秒前", kFetched, At(2026, 12, 11, 11, 47, 41)},
      {"2026-12-11", "18 秒前", kFetched, At(2026, 12, 11, 11, 47, 27)},
      {"2026-12-11", "2 分钟前", kFetched, At(2026, 12, 11, 11, 45, 45)},
      {"2026-12-11", "3 小时前", kFetched, At(2026, 12, 11, 8, 47, 45)},
      {"2026-12-11", "半小时前", kFetched, At(2026, 12, 11, 11, 17, 45)},
      {"2026-12-11", "刚刚", kFetched, At(2026, 12, 11, 11, 47, 45)},
      {"", "4 秒前", kFetched, At(2026, 12, 11, 11, 47, 41)},
      {"2026-12-11 11:47", "4 秒前", kFetched, At(2026, 12, 11, 11, 47, 41)},
      // Our clock and the forum's disagree: kept within what the title says.
      {"2026-12-10", "4 秒前", kFetched, At(2026, 12, 10, 23, 59, 59)},
      {"2026-12-11 11:40", "4 秒前", kFetched, At(2026, 12, 11, 11, 40, 59)},
      // The days before: the title's date, else counted by the calendar from the fetch.
      {"2026-12-9", "前天 10:47", kFetched, At(2026, 12, 9, 10, 47)},
      {"", "前天 10:47", kFetched, At(2026, 12, 9, 10, 47)},
      {"", "昨天 23:05", kFetched, At(2026, 12, 10, 23, 5)},
      {"", "昨天 23:59", afterMidnight, At(2026, 12, 10, 23, 59)},
      {"2026-12-7", "4 天前", kFetched, At(2026, 12, 7)},
      {"", "6 天前", kFetched, At(2026, 12, 5)},
      {"", "6 天前", afterMidnight, At(2026, 12, 5)},
      // Older: the date, or the date and time, as written.
      {"", "2026-11-30", kFetched, At(2026, 11, 30)},
      {"", "2026-12-1 10:47", kFetched, At(2026, 12, 1, 10, 47)},
      {"", "2026-02-28 09:05:07", kFetched, At(2026, 2, 28, 9, 5, 7)},
      {"", "2026/12/1", kFetched, At(2026, 12, 1)},
      {"", "2026-11-30", london, At(2026, 11, 30, 0, 0, 0, 0)},
      {"", "2026-12-11 11:47", unknown, At(2026, 12, 11, 11, 47)},
      // A relative time without the fetch's: the title's date, or nothing.
      {"2026-12-11", "4 秒前", unknown, At(2026, 12, 11)},
      {"2026-12-10", "昨天 10:00", unknown, At(2026, 12, 10, 10)},
      {"", "4 秒前", unknown, 0},
      {"", "昨天 10:00", unknown, 0},
      // Forms Discuz does not write: the title's time, else unknown.
      {"2026-12-11", "4 secs ago", kFetched, At(2026, 12, 11)},
      {"", "4 secs ago", kFetched, 0},
      {"", "", kFetched, 0},
      {"", "4 秒", kFetched, 0},
      {"", "秒前", kFetched, 0},
      {"", "昨天", kFetched, 0},
      {"", "昨天 10:47 以后", kFetched, 0},
      {"", "2026-2-30", kFetched, 0},
      {"", "2026-12-11 24:00", kFetched, 0},
      {"", "2026-12", kFetched, 0},
      {"", "2026-12-11 10", kFetched, 0},
      {"2026-13-1", "4 secs ago", kFetched, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiscuzPostedTime(c.title, Gbk(c.shown), c.clock), c.posted)
        << "title \"" << c.title << "\", shown \"" << c.shown << "\"";
  }
}

// A row of the list as Discuz X3.5 writes it, with cells of the caller's.
std::string Row(int tid, const std::string& authorCell, const std::string& before = "") {
  const std::string id = std::to_string(tid);
  return "<tbody id=\"normalthread_" + id +
         "\">\r\n<tr>\r\n<td class=\"icn\"><a href=\"forum.php?mod=viewthread&amp;tid=" + id +
         "&amp;extra=page%3D1\" title=\"x\" target=\"_blank\"><i></i></a></td>\r\n"
         "<th class=\"new\">\r\n<a href=\"forum.php?mod=viewthread&amp;tid=" +
         id + "&amp;extra=page%3D1\" onclick=\"atarget(this)\" class=\"s xst\">T" + id +
         "</a>\r\n<a href=\"forum.php?mod=redirect&amp;tid=" + id +
         "&amp;goto=lastpost#lastpost\" class=\"xi1\">New</a>\r\n</th>\r\n" + before +
         "<td class=\"by\">\r\n" + authorCell +
         "</td>\r\n<td class=\"num\"><a href=\"x\" class=\"xi2\">0</a><em>0</em></td>\r\n"
         "<td class=\"by\">\r\n<cite><a href=\"home.php?mod=space&username=last\" "
         "c=\"1\">last</a></cite>\r\n<em><a href=\"x\">2026-12-11 11:47</a></em>\r\n</td>\r\n"
         "</tr>\r\n</tbody>\r\n";
}

std::string Cell(const std::string& cite, const std::string& em) {
  return "<cite>\r\n" + cite + "</cite>\r\n<em>" + em + "</em>\r\n";
}

TEST(DiscuzRowDetails, TheAuthorAndTimeOfTheRowsFirstAuthorCell) {
  const std::string admin = "<a href=\"home.php?mod=space&amp;uid=1\" c=\"1\">admin</a>";
  const std::string recent =
      "<span class=\"xi1\"><span title=\"2026-12-11\">4&nbsp;秒前</span></span>";
  const std::int64_t recentTime = At(2026, 12, 11, 11, 47, 41);
  const struct {
    const char* name;
    std::string row;
    const char* author;  // UTF-8 here
    std::int64_t posted;
  } cases[] = {
      {"recent", Row(35, Cell(admin, recent)), "admin", recentTime},
      {"older", Row(18, Cell(admin, "<span>2026-12-1</span>")), "admin", At(2026, 12, 1)},
      {"two days ago",
       Row(22, Cell(admin, "<span><span title=\"2026-12-9\">前天&nbsp;10:47</span></span>")),
       "admin", At(2026, 12, 9, 10, 47)},
      // A group's colour, a verification mark after the link, a hook's markup before the cite.
      {"decorated",
       Row(7, "<span class=\"hook\">x</span>" +
                  Cell("<a href=\"home.php?mod=space&amp;uid=9\" c=\"1\" style=\"color: "
                       "#FF0000;\">张三</a> <img src=\"v.gif\" />",
                       recent)),
       "张三", recentTime},
      {"references stay as written",
       Row(8, Cell("<a href=\"home.php?mod=space&amp;uid=3\" c=\"1\">Tom&amp;Jerry</a>", recent)),
       "Tom&amp;Jerry", recentTime},
      // The forum's text for an anonymous thread, without a link, or with one.
      {"anonymous", Row(9, Cell("\r\n匿名\r\n", recent)), "", recentTime},
      {"anonymous link",
       Row(9, Cell("<a href=\"home.php?mod=space&amp;uid=0\" c=\"1\">匿名</a>", recent)), "",
       recentTime},
      {"guest", Row(10, Cell("", recent)), "", recentTime},
      {"no time", Row(11, "<cite>" + admin + "</cite>"), "admin", 0},
      // The guide's list names the board in a cell of the same class before the author's.
      {"guide",
       Row(12, Cell(admin, recent),
           "<td class=\"by\"><a href=\"forum.php?mod=forumdisplay&amp;fid=2\" "
           "target=\"_blank\">默认版块</a></td>\r\n"),
       "admin", recentTime},
      // Only the last reply's cell holds a cite: that is not the author's.
      {"no author cell", Row(13, ""), "", 0},
  };
  for (const auto& c : cases) {
    const Text page = Gbk("<table>" + c.row + "</table>");
    const size_t match = page.find("<a href=\"forum.php?mod=viewthread", page.find("<th"));
    const ThreadRow row = Discuz().RowDetails(page, match, page.size(), kFetched);
    EXPECT_EQ(row.author, Gbk(c.author)) << c.name;
    EXPECT_EQ(row.posted, c.posted) << c.name;
  }
}

// Whatever part of the row the match starts in, the details are those of its title's row: an
// expression whose match begins after the title of the row above (the oldest preset) is read
// by the title it took.
TEST(DiscuzRowDetails, TheRowIsTheOneOfTheMatchedTitle) {
  const auto cite = [](const char* name) {
    return std::string("<a href=\"home.php?mod=space&amp;uid=1\" c=\"1\">") + name + "</a>";
  };
  const Text page = Gbk("<div><a href=\"./\">home</a></div><table>" +
                        Row(3, Cell(cite("first"), "<span>2026-12-3</span>")) +
                        Row(2, Cell(cite("second"), "<span>2026-12-2</span>")) +
                        Row(1, Cell(cite("third"), "<span>2026-12-1</span>")) + "</table>");
  const auto titleAnchor = [&](int tid) {
    return page.rfind("<a ", page.find(">T" + std::to_string(tid) + "</a>"));
  };
  const auto after = [&](int tid) {  // right after the row's title, at its "New" link
    return page.find("<a href=\"forum.php?mod=redirect&amp;tid=" + std::to_string(tid));
  };
  struct Span {
    size_t start, end;
    const char* author;
  };
  const Span spans[] = {
      // Matches that start at the title: each ends where the next begins.
      {titleAnchor(3), titleAnchor(2), "first"},
      {titleAnchor(2), titleAnchor(1), "second"},
      {titleAnchor(1), page.size(), "third"},
      // Matches that run from after the title above through their own.
      {page.find("<a href=\"./\""), after(3), "first"},
      {after(3), after(2), "second"},
      {after(2), after(1), "third"},
      // A match in a row after its title, with no title before the span ends: the row it
      // starts in.
      {page.find("<td class=\"num\"", titleAnchor(2)), page.find("<tbody id=\"normalthread_1\""),
       "second"},
      {page.find("<td class=\"num\"", titleAnchor(1)), page.size(), "third"},
  };
  for (const Span& span : spans) {
    ASSERT_LT(span.start, span.end);
    EXPECT_EQ(Discuz().RowDetails(page, span.start, span.end, kFetched).author, Text(span.author))
        << span.start << ".." << span.end;
  }
  // Outside every row, or a page that is no Discuz list: nothing.
  for (const Text& other : {page, Text("<a href=\"t.php?tid=1\">T1</a><cite><a>x</a></cite>")}) {
    const ThreadRow none = Discuz().RowDetails(other, 0, 5, kFetched);
    EXPECT_EQ(none.author, "");
    EXPECT_EQ(none.posted, 0);
  }
  EXPECT_EQ(Discuz().RowDetails(page, page.size(), page.size(), kFetched).author, "");
}

}  // namespace
}  // namespace qw
