// What the pages of a Discuz forum (X3.x, and the thread addresses of older ones) look like.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "discuz/forum_engine.h"

namespace qw {

// The engine of every project's forum.
const ForumEngine& Discuz();

// The list address with "?inajax=1", or "&inajax=1" when it already has a query: Discuz's
// short page, the thread list without the site's header and footer.
Text WithInajax(const Text& listAddress);

// The address of the thread that a Discuz thread address names, by its tid, in one form:
// "<folder>forum.php?mod=viewthread&tid=N" for forum.php?mod=viewthread&tid=N&..., the
// rewritten thread-N-P-Q.html, the archiver's ?tid-N.html and the mobile page; the older
// viewthread.php?tid=N as "<folder>viewthread.php?tid=N". Character references ("&amp;")
// are read as the characters they stand for. Any other address comes back as it is.
Text DiscuzThreadKey(const Text& address);

// What Discuz's list row of a matched thread says (ForumEngine::RowDetails). The row is the
// <tbody id="normalthread_N"> (or stickthread_N) that holds the first thread title (class
// "xst") in the span, or else the one that holds matchOffset when it ends within the span: an
// old expression whose match begins after the title of the row above still finds the row of
// its own title. Its first <td class="by"> with a <cite> before the counts (<td class="num">;
// the guide's list has the board's name before it, the last reply's cell comes after them)
// gives the author, the text of the link in the <cite>, and the posting time from its <em>.
ThreadRow DiscuzRowDetails(const Text& page, size_t matchOffset, size_t spanEnd,
                           const PageClock& clock);

// When a thread was posted, by the time Discuz shows for it (its dgmdate() "u" format, the
// <em> of the author's cell): shown, the text with its tags left out and "&nbsp;" read as a
// space, and title, the title attribute of the <span> around it ("" when there is none),
// which holds the date of a relative time. Shown as "YYYY-M-D" or "YYYY-M-D HH:MM" it is that
// local time (a date alone its 00:00); as "N 秒前", "N 分钟前", "N 小时前", "半小时前" or
// "刚刚" it counts back from clock.fetchedAt, kept within the title's date; "昨天 HH:MM" and
// "前天 HH:MM" are that time of the title's date, or of the day before or two days before the
// fetch; "N 天前" the title's date, or N days before the fetch, at 00:00. Any other text gives
// the title's time, and without a title 0 (unknown), as does a relative time without a fetch
// time. Texts are GBK.
std::int64_t DiscuzPostedTime(std::string_view title, std::string_view shown,
                              const PageClock& clock);

// The first post of a Discuz thread page (ForumEngine::FirstPost): what the first element with
// an id "postmessage_N" holds (X3.5's <td class="t_f" id="postmessage_N"> for a thread's own
// post), up to its end tag, or to the end of page when the page was cut short before it, its
// links read against the page's <base href> (the forum's own address) or else address. Left
// out with what they hold: the forum's note of the last edit (i.pstatus, "本帖最后由 … 编辑"),
// the attachments shown in the post (ignore_js_op) and the notices about them (attach_tips,
// .locked), the hidden noise Discuz adds against copying (.jammer, display:none), smilies
// and the "复制代码" button of a code block.
std::string DiscuzFirstPost(std::string_view page, std::string_view address);

}  // namespace qw
