// The author and posting time of a thread on a Discuz list page, from the markup of Discuz!
// X3's template/default/forum/forumdisplay_list.htm:
//
//   <tbody id="normalthread_35"><tr> ... <th> ... class="s xst">title</a> ... </th>
//   <td class="by"><cite><a href="home.php?mod=space&amp;uid=1" c="1">admin</a></cite>
//   <em><span class="xi1"><span title="2026-12-11">4&nbsp;秒前</span></span></em></td>
//   <td class="num">...</td><td class="by"> the last reply </td></tr></tbody>
//
// An anonymous or guest thread's <cite> holds the forum's text for them ("匿名"), no link.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include "discuz/discuz_engine.h"
#include "text/codepage.h"

namespace qw {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Discuz's words of its "u" date format (lang_core.php's 'date'), as GBK texts.
struct DateWords {
  Text now = Gbk("刚刚"), halfHour = Gbk("半小时前"), yesterday = Gbk("昨天"),
       dayBefore = Gbk("前天"), ago = Gbk("前"), anonymous = Gbk("匿名");
  struct Unit {
    Text word;
    std::int64_t seconds;  // 0: days, counted by the calendar
  };
  Unit units[4] = {{Gbk("秒"), 1}, {Gbk("分钟"), 60}, {Gbk("小时"), 3600}, {Gbk("天"), 0}};
};

const DateWords& Words() {
  static const DateWords words;
  return words;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0); }

bool Skip(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// An unsigned number of 1 to maxDigits digits at the front of text.
std::optional<int> ReadNumber(std::string_view& text, size_t maxDigits) {
  size_t digits = 0;
  int value = 0;
  while (digits < std::min(maxDigits, text.size()) && text[digits] >= '0' && text[digits] <= '9')
    value = value * 10 + (text[digits++] - '0');
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// "H:MM" or "H:MM:SS" at the front of text, as seconds into the day.
std::optional<int> ReadClock(std::string_view& text) {
  const auto hour = ReadNumber(text, 2);
  if (!hour || *hour > 23 || !Skip(text, ":")) return std::nullopt;
  const auto minute = ReadNumber(text, 2);
  if (!minute || *minute > 59) return std::nullopt;
  int second = 0;
  if (Skip(text, ":")) {
    const auto s = ReadNumber(text, 2);
    if (!s || *s > 59) return std::nullopt;
    second = *s;
  }
  return *hour * 3600 + *minute * 60 + second;
}

// A local date and, when one was given, a time of that day.
struct LocalTime {
  std::int64_t day = 0;  // days since 1970-01-01
  std::optional<int> seconds{};
};

// "YYYY-M-D" or "YYYY/M/D", then " H:MM[:SS]" or nothing: the whole of text.
std::optional<LocalTime> ReadAbsolute(std::string_view text) {
  const auto year = ReadNumber(text, 4);
  if (!year || *year < 1970 || text.empty() || (text[0] != '-' && text[0] != '/'))
    return std::nullopt;
  const char separator = text[0];
  text.remove_prefix(1);
  const auto month = ReadNumber(text, 2);
  if (!month || !Skip(text, std::string_view(&separator, 1))) return std::nullopt;
  const auto day = ReadNumber(text, 2);
  if (!day) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  LocalTime time{.day = std::chrono::sys_days(date).time_since_epoch().count()};
  SkipSpaces(text);
  if (!text.empty()) {
    time.seconds = ReadClock(text);
    SkipSpaces(text);
    if (!time.seconds || !text.empty()) return std::nullopt;
  }
  return time;
}

// What a relative time says: a time so long before the fetch, or a day so many days before
// it with perhaps a time of that day.
struct Relative {
  std::optional<std::int64_t> secondsAgo{};
  std::optional<int> daysAgo{};
  std::optional<int> clock{};
};

std::optional<Relative> ReadRelative(std::string_view text) {
  const DateWords& words = Words();
  if (text == words.now) return Relative{.secondsAgo = 0};
  if (text == words.halfHour) return Relative{.secondsAgo = 1800};
  for (const auto& [word, days] : {std::pair{words.yesterday, 1}, {words.dayBefore, 2}}) {
    std::string_view rest = text;
    if (!Skip(rest, word)) continue;
    SkipSpaces(rest);
    const auto clock = ReadClock(rest);
    if (!clock || !rest.empty()) return std::nullopt;
    return Relative{.daysAgo = days, .clock = clock};
  }
  const auto count = ReadNumber(text, 9);
  if (!count) return std::nullopt;
  SkipSpaces(text);
  for (const DateWords::Unit& unit : words.units) {
    std::string_view rest = text;
    if (!Skip(rest, unit.word) || rest != words.ago) continue;
    if (unit.seconds == 0) return Relative{.daysAgo = *count};
    return Relative{.secondsAgo = *count * unit.seconds};
  }
  return std::nullopt;
}

// The markup's text as shown: tags left out, line breaks, tabs and no-break spaces ("&nbsp;")
// read as spaces, the spaces at either end dropped. '<', '>' and '&' are never the second
// byte of a GBK character.
Text WithoutTags(std::string_view markup) {
  constexpr std::string_view kSpaces[] = {"&nbsp;", "&#160;"};
  Text text;
  bool inTag = false;
  for (size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (c == '<') inTag = true;
    if (inTag) {
      inTag = c != '>';
      continue;
    }
    const auto space = std::find_if(std::begin(kSpaces), std::end(kSpaces),
                                    [&](auto s) { return markup.substr(i, s.size()) == s; });
    if (space != std::end(kSpaces)) {
      text += ' ';
      i += space->size() - 1;
    } else {
      text += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    }
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == Text::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value of the first title="..." attribute in markup; "" when it has none.
Text TitleAttribute(std::string_view markup) {
  constexpr std::string_view kTitle = "title=\"";
  const size_t at = markup.find(kTitle);
  if (at == std::string_view::npos) return {};
  const size_t start = at + kTitle.size();
  const size_t end = markup.find('"', start);
  if (end == std::string_view::npos) return {};
  return Text(markup.substr(start, end - start));
}

constexpr std::string_view kRowStart = "<tbody id=\"";
constexpr std::string_view kThreadRows[] = {"normalthread_", "stickthread_"};
constexpr std::string_view kRowEnd = "</tbody>";
// How far before a title its row may begin: the cells in front of it take a few hundred bytes.
constexpr size_t kRowReach = 8192;

// Where the thread row that holds the byte at `at` begins and ends: the nearest <tbody> with
// an id before it, when no </tbody> comes between, that is a thread's row. nullopt when there
// is none. A row begins a few hundred bytes before its title: the bytes are read back from
// `at`, only those that may begin a tag compared.
std::optional<std::pair<size_t, size_t>> RowHolding(std::string_view page, size_t at) {
  const size_t from = at > kRowReach ? at - kRowReach : 0;
  for (size_t start = at; start-- > from;) {
    if (page[start] != '<') continue;
    const std::string_view tag = page.substr(start);
    if (tag.starts_with(kRowEnd)) return std::nullopt;  // it ended before
    if (!tag.starts_with(kRowStart)) continue;
    const std::string_view id = tag.substr(kRowStart.size());
    if (std::none_of(std::begin(kThreadRows), std::end(kThreadRows),
                     [&](std::string_view kind) { return id.starts_with(kind); }))
      return std::nullopt;
    return std::pair{start, std::min(page.find(kRowEnd, at), page.size())};
  }
  return std::nullopt;
}

// The author's cell of the row: its first <td class="by"> with a <cite> before the counts of
// replies and views, after which the last reply's cell follows.
std::string_view AuthorCell(std::string_view row) {
  row = row.substr(0, row.find("<td class=\"num\""));
  constexpr std::string_view kCell = "<td class=\"by\"";
  for (size_t cell = row.find(kCell); cell != std::string_view::npos;
       cell = row.find(kCell, cell + kCell.size())) {
    const std::string_view rest = row.substr(cell);
    const std::string_view content = rest.substr(0, rest.find("</td>"));
    if (content.find("<cite") != std::string_view::npos) return content;
  }
  return {};
}

Text AuthorOf(std::string_view cell) {
  const size_t cite = cell.find("<cite");
  std::string_view named = cell.substr(cite);
  named = named.substr(0, named.find("</cite>"));
  const size_t link = named.find("<a ");
  if (link == std::string_view::npos) return {};  // anonymous, or a guest
  const size_t open = named.find('>', link);
  if (open == std::string_view::npos) return {};
  named.remove_prefix(open + 1);
  Text author = WithoutTags(named.substr(0, named.find("</a>")));
  return author == Words().anonymous ? Text() : author;
}

std::int64_t PostedOf(std::string_view cell, const PageClock& clock) {
  const size_t cite = cell.find("</cite>");
  if (cite == std::string_view::npos) return 0;
  const size_t em = cell.find("<em", cite);
  if (em == std::string_view::npos) return 0;
  std::string_view time = cell.substr(em);
  time = time.substr(0, time.find("</em>"));
  return DiscuzPostedTime(TitleAttribute(time), WithoutTags(time), clock);
}

}  // namespace

std::int64_t DiscuzPostedTime(std::string_view title, std::string_view shown,
                              const PageClock& clock) {
  auto unixTime = [&](std::int64_t day, int seconds) {
    return day * kDaySeconds + seconds - clock.utcOffsetSeconds;
  };
  if (const auto absolute = ReadAbsolute(shown))
    return unixTime(absolute->day, absolute->seconds.value_or(0));
  const std::optional<LocalTime> titled = ReadAbsolute(title);
  const std::optional<Relative> relative = ReadRelative(shown);
  const bool fetched = clock.fetchedAt != 0;
  if (relative && relative->secondsAgo && fetched) {
    const std::int64_t posted = clock.fetchedAt - *relative->secondsAgo;
    if (!titled) return posted;
    // Within what the title says, a minute or a day, should the clocks disagree.
    const std::int64_t first = unixTime(titled->day, titled->seconds.value_or(0));
    const std::int64_t last = first + (titled->seconds ? 60 : kDaySeconds) - 1;
    return std::clamp(posted, first, last);
  }
  if (relative && relative->daysAgo && (titled || fetched)) {
    const std::int64_t day =
        titled
            ? titled->day
            : FloorDiv(clock.fetchedAt + clock.utcOffsetSeconds, kDaySeconds) - *relative->daysAgo;
    return unixTime(day, relative->clock.value_or(titled ? titled->seconds.value_or(0) : 0));
  }
  return titled ? unixTime(titled->day, titled->seconds.value_or(0)) : 0;
}

ThreadRow DiscuzRowDetails(const Text& page, size_t matchOffset, size_t spanEnd,
                           const PageClock& clock) {
  const std::string_view text = page;
  // The page up to the span's end: looking no further keeps a page's rows one pass.
  const std::string_view upToEnd = text.substr(0, std::min(spanEnd, text.size()));
  std::optional<std::pair<size_t, size_t>> row;
  size_t cellsFrom = 0;  // the author's cell comes after the title
  if (const size_t title = upToEnd.find("xst\"", matchOffset); title != std::string_view::npos) {
    row = RowHolding(text, title);
    cellsFrom = title;
  } else if (upToEnd.find(kRowEnd, matchOffset) != std::string_view::npos) {
    row = RowHolding(text, matchOffset);  // a row that ends in the span may be the match's
    if (row) cellsFrom = row->first;
  }
  if (!row) return {};
  const std::string_view cell = AuthorCell(text.substr(cellsFrom, row->second - cellsFrom));
  if (cell.empty()) return {};
  return {.author = AuthorOf(cell), .posted = PostedOf(cell, clock)};
}

}  // namespace qw
