#include "window_contract.h"

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "text/codepage.h"
#include "window/initial_state.h"

namespace qw {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

constexpr Control kLists[] = {Control::PostList, Control::ProjectList, Control::FavouritesList};

TEST_P(WindowContract, StartsInTheSharedInitialState) {
  for (const InitialControlState& s : InitialControlStates()) {
    SCOPED_TRACE(ControlName(s.control));
    EXPECT_EQ(ops().GetText(s.control), Gbk(s.textUtf8));
    EXPECT_EQ(ops().IsDisabled(s.control), s.disabled);
    EXPECT_EQ(ops().IsTicked(s.control), s.ticked);
  }
  EXPECT_EQ(ops().CurrentTab(), 0);
  for (int part = 0; part < kStatusPartCount; ++part)
    EXPECT_EQ(ops().StatusText(part), Gbk(InitialStatusTextUtf8(part))) << part;
  for (Control list : kLists) EXPECT_EQ(ops().SelectedRow(list), -1);
}

TEST_P(WindowContract, TextPropertiesReadBackAsWritten) {
  // Markup, mnemonic marks and the title's modified mark are texts like any other.
  const Text texts[] = {Gbk("论坛 <b>新帖</b> & 更多"), "A&&B [*] <img src=x>", "", "280"};
  const Control controls[] = {Control::MainWindow,   Control::IntervalEdit, Control::RunButton,
                              Control::PageTextView, Control::SiteNameEdit, Control::ListUrlEdit,
                              Control::LastPostEdit, Control::RegexCombo,   Control::SaveToEdit,
                              Control::AgreeEdit,    Control::ProjectGroup};
  for (Control control : controls) {
    for (const Text& text : texts) {
      SCOPED_TRACE(std::string(ControlName(control)) + " <- " + Utf8(text));
      ops().SetText(control, text);
      EXPECT_EQ(ops().GetText(control), text);
    }
  }
}

// Texts whose bytes GBK does not map one to one onto characters.
struct ByteCase {
  const char* what;
  Text bytes;
};
const ByteCase kOddTexts[] = {
    {"dangling lead byte at the end", "ab\x81"},
    {"lead byte before a digit", "ab\x81\x30"},
    {"lead byte before a control byte", "\xB0\x09x"},
    {"lone trail byte",
     "a\xFF"
     "b"},
    {"byte 80", "\x80"},
    {"valid text around an unmapped pair", Gbk("论坛") + "\xFE\x7F" + Gbk("新帖")},
    {"empty", ""},
};

TEST_P(WindowContract, UneditedTextsReadBackByteForByte) {
  const Control controls[] = {Control::MainWindow,   Control::IntervalEdit, Control::SiteNameEdit,
                              Control::ListUrlEdit,  Control::LastPostEdit, Control::RegexCombo,
                              Control::PageTextView, Control::AgreeEdit,    Control::RunButton};
  for (Control control : controls) {
    for (const ByteCase& c : kOddTexts) {
      SCOPED_TRACE(std::string(ControlName(control)) + ": " + c.what);
      ops().SetText(control, c.bytes);
      EXPECT_EQ(ops().GetText(control), c.bytes);
    }
  }
  for (const ByteCase& c : kOddTexts) {
    SCOPED_TRACE(std::string("status: ") + c.what);
    ops().SetStatusText(kStatusMessagePart, c.bytes);
    EXPECT_EQ(ops().StatusText(kStatusMessagePart), c.bytes);
  }
}

TEST_P(WindowContract, LineBreaksSurviveMultiLineControls) {
  const Text texts[] = {"http://a.example/\r\nhttp://b.example/", "one\r\n\r\ntwo\r\n", "lf\nonly",
                        "\r\n", Gbk("第一行\r\n第二行") + "\x81"};
  for (Control control : {Control::ListUrlEdit, Control::PageTextView}) {
    for (const Text& text : texts) {
      SCOPED_TRACE(ControlName(control));
      ops().SetText(control, text);
      EXPECT_EQ(ops().GetText(control), text);
    }
  }
}

TEST_P(WindowContract, DisabledTickedAndTabFlags) {
  ops().SetDisabled(Control::SubmitButton, false);
  EXPECT_FALSE(ops().IsDisabled(Control::SubmitButton));
  ops().SetDisabled(Control::SubmitButton, true);
  EXPECT_TRUE(ops().IsDisabled(Control::SubmitButton));

  ops().SetTicked(Control::GbkCheck, false);
  EXPECT_FALSE(ops().IsTicked(Control::GbkCheck));
  ops().SetTicked(Control::GbkCheck, true);
  EXPECT_TRUE(ops().IsTicked(Control::GbkCheck));

  ops().SetCurrentTab(4);
  EXPECT_EQ(ops().CurrentTab(), 4);
  for (int missing : {-1, kTabCount, 99}) {
    ops().SetCurrentTab(missing);
    EXPECT_EQ(ops().CurrentTab(), 4) << missing;
  }
}

// A list's rows as marks in column 0, changed as a store changes: first, then told.
class MarkSource : public ListSource {
 public:
  std::span<const ListColumn> Columns() const override { return kColumns; }
  int RowCount() const override { return static_cast<int>(marks_.size()); }
  Text Cell(int row, int column) const override {
    return row >= 0 && row < RowCount() && column == 0 ? marks_[static_cast<size_t>(row)] : "";
  }
  void Insert(int at, const Text& mark) {
    marks_.insert(marks_.begin() + at, mark);
    NotifyInserted(at, at);
  }
  void Remove(int first, int last) {
    marks_.erase(marks_.begin() + first, marks_.begin() + last + 1);
    NotifyRemoved(first, last);
  }
  void Replace(std::vector<Text> marks) {
    marks_ = std::move(marks);
    NotifyReset();
  }

 private:
  static constexpr ListColumn kColumns[] = {{"a", 50}, {"b", 50}};
  std::vector<Text> marks_;
};

TEST_P(WindowContract, SelectedRowFollowsItsRowAndGoesWithIt) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    MarkSource source;
    source.Replace({"a", "b", "c", "d"});
    ops().ShowList(list, &source);
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 2);
    EXPECT_EQ(ops().SelectedRow(list), 2);
    source.Insert(0, "x");  // the selected row moves down with its content
    EXPECT_EQ(ops().SelectedRow(list), 3);
    source.Insert(4, "y");  // below it: it stays
    EXPECT_EQ(ops().SelectedRow(list), 3);
    source.Remove(0, 1);
    EXPECT_EQ(ops().SelectedRow(list), 1);
    source.Remove(1, 1);  // the selected row itself: no neighbour takes the selection
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 1);
    ops().SelectRow(list, 99);  // a missing row clears the selection
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 0);
    ops().SelectRow(list, -1);
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 1);
    source.Replace({"p", "q"});  // every row may be another
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 1);
    ops().ShowList(list, nullptr);
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 0);  // no rows to select
    EXPECT_EQ(ops().SelectedRow(list), -1);
  }
}

TEST_P(WindowContract, AListLetsGoOfASourceThatGoes) {
  {
    MarkSource source;
    source.Replace({"a", "b"});
    ops().ShowList(Control::PostList, &source);
    ops().SelectRow(Control::PostList, 1);
  }
  EXPECT_EQ(ops().SelectedRow(Control::PostList), -1);
  ops().SelectRow(Control::PostList, 0);
  EXPECT_EQ(ops().SelectedRow(Control::PostList), -1);
}

TEST_P(WindowContract, StatusPartsReadBackAndMissingPartsChangeNothing) {
  ops().SetStatusText(kStatusMessagePart, Gbk(" 正在获取...<b>x</b>"));
  ops().SetStatusText(kStatusTimePart, "10:32:07");
  EXPECT_EQ(ops().StatusText(kStatusMessagePart), Gbk(" 正在获取...<b>x</b>"));
  EXPECT_EQ(ops().StatusText(kStatusTimePart), "10:32:07");
  for (int missing : {-1, kStatusPartCount, 10}) {
    ops().SetStatusText(missing, "lost");
    EXPECT_EQ(ops().StatusText(missing), "") << missing;
  }
  EXPECT_EQ(ops().StatusText(kStatusLabelPart), Gbk(" 状态 "));
  EXPECT_EQ(ops().StatusText(kStatusMessagePart), Gbk(" 正在获取...<b>x</b>"));
  EXPECT_EQ(ops().StatusText(kStatusTimePart), "10:32:07");
}

TEST_P(WindowContract, MessageBoxTitleDefaultsToInformation) {
  ops().MessageBox(Gbk("找到 3 个帖子"));
  ops().MessageBox(Gbk("<b>正文</b> Q&amp;A &#128512;"), Gbk("测试结果"));
  auto messages = window_->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].first, Gbk("找到 3 个帖子"));
  EXPECT_EQ(messages[0].second, Gbk("信息："));
  EXPECT_EQ(messages[1].first, Gbk("<b>正文</b> Q&amp;A &#128512;"));
  EXPECT_EQ(messages[1].second, Gbk("测试结果"));
}

TEST_P(WindowContract, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    const char* address;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://bbs.example.com/thread-1-1-1.html", "http://bbs.example.com/thread-1-1-1.html"},
      {"https://bbs.example.com/forum.php?mod=viewthread&tid=5",
       "https://bbs.example.com/forum.php?mod=viewthread&tid=5"},
      {"HTTP://BBS.EXAMPLE.COM/", "HTTP://BBS.EXAMPLE.COM/"},
      {"hTTpS://bbs.example.com/", "hTTpS://bbs.example.com/"},
      // Typed without a scheme, as project addresses are: http:// in front.
      {"bbs.example.com/forum.php", "http://bbs.example.com/forum.php"},
      {"bbs.example.com", "http://bbs.example.com"},
      {"bbs.example.com:8080/forum.php?mod=forumdisplay&fid=2",
       "http://bbs.example.com:8080/forum.php?mod=forumdisplay&fid=2"},
      {"localhost:8080", "http://localhost:8080"},
      {"thread-1-1-1.html", "http://thread-1-1-1.html"},
      // Other schemes, paths and anything that is no host stay refused.
      {"file:///etc/passwd", nullptr},
      {"FILE:/etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"mailto:a@example.com", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"//bbs.example.com/x", nullptr},
      {"/etc/passwd", nullptr},
      {"C:\\Windows\\system32\\calc.exe", nullptr},
      {"C:/Windows/system32/calc.exe", nullptr},
      {"host:/path", nullptr},
      {"host:80x", nullptr},
      {" http://leading.blank/", nullptr},
      {"http:/one-slash", nullptr},
      {"user@bbs.example.com/", nullptr},
  };
  std::vector<Text> expectedOpened;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ops().SetStatusText(kStatusMessagePart, "before");
    ops().OpenAddress(c.address);
    if (c.opened) {
      expectedOpened.push_back(c.opened);
      EXPECT_EQ(ops().StatusText(kStatusMessagePart), "before");
    } else {
      EXPECT_EQ(ops().StatusText(kStatusMessagePart), RefusedAddressMessage(c.address));
    }
    EXPECT_EQ(window_->OpenedAddresses(), expectedOpened);
  }
  ops().SetStatusText(kStatusMessagePart, "before");
  ops().OpenAddress("");
  EXPECT_EQ(ops().StatusText(kStatusMessagePart), "before");
  EXPECT_EQ(window_->OpenedAddresses(), expectedOpened);
}

TEST_P(WindowContract, EachMenuPopsUpOnItsOwn) {
  struct Case {
    const char* menu;
    void (*popup)(WindowOps&);
  };
  const Case cases[] = {{"rule menu", [](WindowOps& w) { w.PopupRuleMenu(); }},
                        {"post menu", [](WindowOps& w) { w.PopupPostMenu(); }},
                        {"favourites menu", [](WindowOps& w) { w.PopupFavouritesMenu(); }}};
  auto counts = [&] {
    return std::vector<int>{window_->RuleMenuPopups(), window_->PostMenuPopups(),
                            window_->FavouritesMenuPopups()};
  };
  std::vector<int> expected = {0, 0, 0};
  EXPECT_EQ(counts(), expected);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].menu);
    cases[i].popup(ops());
    ++expected[i];
    EXPECT_EQ(counts(), expected);
  }
}

TEST_P(WindowContract, TheClipboardHoldsCharactersGbkLacksAndTakesTextFromAnyThread) {
  // UTF-8: Chinese, a character GBK lacks, markup and a reference left as written.
  const std::string texts[] = {"论坛新帖 \xF0\x9F\x98\x80 <b>&amp;</b>", "http://h/t?a=1&b=%E4",
                               ""};
  for (const std::string& text : texts) {
    ops().SetClipboardText(text);
    EXPECT_EQ(ops().ClipboardText(), text);
  }
  std::thread other([&] { ops().SetClipboardText("from the worker"); });
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (ops().ClipboardText() != "from the worker" && Clock::now() < deadline)
    ops().HandlePendingEvents();
  other.join();
  EXPECT_EQ(ops().ClipboardText(), "from the worker");
}

TEST_P(WindowContract, WaitTakesMoreThanTheTime) {
  for (int none : {0, -5}) {
    auto start = Clock::now();
    EXPECT_TRUE(ops().Wait(none));
    EXPECT_LT(MillisecondsSince(start), 1000) << none;  // not a wait without end
  }
  auto start = Clock::now();
  EXPECT_TRUE(ops().Wait(60));
  EXPECT_GE(MillisecondsSince(start), 60);
}

TEST_P(WindowContract, WaitEndsEarlyOnStop) {
  std::stop_source stopped;
  stopped.request_stop();
  auto start = Clock::now();
  EXPECT_FALSE(ops().Wait(10000, stopped.get_token()));
  EXPECT_FALSE(ops().Wait(0, stopped.get_token()));
  EXPECT_LT(MillisecondsSince(start), 1000);

  // Taken before the stopper starts, so that the stop cannot come less than 50 ms after it.
  start = Clock::now();
  std::stop_source later;
  std::jthread stopper([&later] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    later.request_stop();
  });
  EXPECT_FALSE(ops().Wait(60000, later.get_token()));
  long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 50);
  EXPECT_LT(elapsed, 5000);
}

TEST_P(WindowContract, CallsFromAnotherThreadCompleteBeforeTheyReturn) {
  // The calling thread keeps handling its window events, as the run loop does while a
  // worker fills the lists.
  constexpr int kRows = 40;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  MarkSource source;  // the window's thread's, as a store is
  source.Replace({"a", "b"});
  ops().ShowList(Control::PostList, &source);
  std::jthread worker([&] {
    WindowOps& w = ops();
    for (int i = 0; i < kRows; ++i) {
      w.SelectRow(Control::PostList, i % 2);
      if (w.SelectedRow(Control::PostList) != i % 2) ++mismatches;
      w.SetStatusText(kStatusMessagePart, IntToText(i));
      if (w.StatusText(kStatusMessagePart) != IntToText(i)) ++mismatches;
    }
    w.SetText(Control::PageTextView, Gbk("页面"));
    if (w.GetText(Control::PageTextView) != Gbk("页面")) ++mismatches;
    w.SetCurrentTab(1);
    w.MessageBox(Gbk("来自工作线程"));
    w.Wait(5);
    done = true;
  });
  auto start = Clock::now();
  while (!done && MillisecondsSince(start) < 20000) ops().Wait(2);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(ops().SelectedRow(Control::PostList), (kRows - 1) % 2);
  EXPECT_EQ(ops().StatusText(kStatusMessagePart), IntToText(kRows - 1));
  EXPECT_EQ(ops().CurrentTab(), 1);
  auto messages = window_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].second, Gbk("信息："));
}

}  // namespace
}  // namespace qw
