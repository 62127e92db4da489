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
  for (Control list : kLists) {
    EXPECT_EQ(ops().RowCount(list), 0);
    EXPECT_EQ(ops().SelectedRow(list), -1);
  }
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
  for (Control list : kLists) {
    int row = ops().InsertRow(list, -1);
    for (const ByteCase& c : kOddTexts) {
      SCOPED_TRACE(std::string(ControlName(list)) + ": " + c.what);
      ops().SetCell(list, row, 1, c.bytes);
      EXPECT_EQ(ops().Cell(list, row, 1), c.bytes);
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

TEST_P(WindowContract, InsertRowAppendsOrInsertsAndReturnsTheIndex) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    struct Case {
      int position, expectedIndex;
      const char* mark;
    };
    // Each insert marks column 0 so that the final order shows where every row went.
    const Case cases[] = {
        {-1, 0, "a"}, {-1, 1, "b"}, {0, 0, "c"}, {1, 1, "d"}, {4, 4, "e"}, {99, 5, "f"},
    };
    for (const Case& c : cases) {
      int index = ops().InsertRow(list, c.position);
      EXPECT_EQ(index, c.expectedIndex) << "position " << c.position;
      ops().SetCell(list, index, 0, c.mark);
    }
    ASSERT_EQ(ops().RowCount(list), 6);
    Text order;
    for (int row = 0; row < 6; ++row) order += ops().Cell(list, row, 0);
    EXPECT_EQ(order, "cdabef");
  }
}

TEST_P(WindowContract, CellsOutsideTheListReadEmptyAndIgnoreWrites) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    int columns = ColumnCount(list);
    ops().InsertRow(list, -1);
    ops().InsertRow(list, -1);
    for (int column = 0; column < columns; ++column)
      ops().SetCell(list, 1, column, Gbk("格") + IntToText(column));
    const std::pair<int, int> outside[] = {{-1, 0}, {2, 0}, {1, -1}, {1, columns}, {-5, 99}};
    for (auto [row, column] : outside) {
      SCOPED_TRACE(IntToText(row) + "," + IntToText(column));
      ops().SetCell(list, row, column, "x");
      EXPECT_EQ(ops().Cell(list, row, column), "");
    }
    EXPECT_EQ(ops().RowCount(list), 2);
    for (int column = 0; column < columns; ++column) {
      EXPECT_EQ(ops().Cell(list, 0, column), "") << column;
      EXPECT_EQ(ops().Cell(list, 1, column), Gbk("格") + IntToText(column)) << column;
    }
  }
}

// A cell shown as page text reads back the page's own bytes, references and all.
TEST_P(WindowContract, PageTextCellsReadBackTheirBytes) {
  const Text titles[] = {
      Gbk("Q&amp;A: &quot;double&quot; &lt;b&gt; 中文 ") + "&#128512;&#x1F600;&bogus;",
      "&amp;#128512; &#0;" + Gbk("论坛") + "\xFE\x7F\x81"};
  const std::pair<Control, int> cells[] = {{Control::PostList, kPostListTitleColumn},
                                           {Control::ProjectList, kProjectListLastTitleColumn},
                                           {Control::PostList, 0}};
  for (auto [list, column] : cells) {
    const int row = ops().InsertRow(list, -1);
    for (const Text& title : titles) {
      SCOPED_TRACE(std::string(ControlName(list)) + " " + IntToText(column) + ": " + Utf8(title));
      ops().SetCell(list, row, column, title);
      EXPECT_EQ(ops().Cell(list, row, column), title);
    }
  }
}

TEST_P(WindowContract, CellsHoldLongTexts) {
  Text longText;
  for (int i = 0; i < 5000; ++i) longText += Gbk("帖") + IntToText(i % 10);
  int row = ops().InsertRow(Control::PostList, -1);
  ops().SetCell(Control::PostList, row, 1, longText);
  EXPECT_EQ(ops().Cell(Control::PostList, row, 1), longText);
}

TEST_P(WindowContract, DeletingRows) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    for (const char* mark : {"a", "b", "c", "d"}) {
      int row = ops().InsertRow(list, -1);
      ops().SetCell(list, row, 0, mark);
    }
    for (int missing : {-1, 4, 100}) ops().DeleteRow(list, missing);
    ASSERT_EQ(ops().RowCount(list), 4);
    ops().DeleteRow(list, 1);
    ops().DeleteRow(list, 2);
    ASSERT_EQ(ops().RowCount(list), 2);
    EXPECT_EQ(ops().Cell(list, 0, 0) + ops().Cell(list, 1, 0), "ac");
    ops().DeleteAllRows(list);
    EXPECT_EQ(ops().RowCount(list), 0);
    EXPECT_EQ(ops().Cell(list, 0, 0), "");
  }
}

TEST_P(WindowContract, RowsKeepTheirBoldTypeAndProblemThroughInsertsAndDeletes) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    for (int i = 0; i < 3; ++i) ops().InsertRow(list, -1);
    EXPECT_FALSE(ops().IsRowBold(list, 0));
    EXPECT_EQ(ops().RowProblem(list, 0), "");
    ops().SetRowBold(list, 1, true);
    ops().SetRowProblem(list, 2, Gbk("连接被拒绝 <b>"));
    ops().InsertRow(list, 0);  // the others move down with their marks
    EXPECT_FALSE(ops().IsRowBold(list, 0));
    EXPECT_TRUE(ops().IsRowBold(list, 2));
    EXPECT_EQ(ops().RowProblem(list, 3), Gbk("连接被拒绝 <b>"));
    EXPECT_EQ(ops().RowProblem(list, 0), "");
    ops().SetRowBold(list, 2, false);
    ops().SetRowProblem(list, 3, "");
    EXPECT_FALSE(ops().IsRowBold(list, 2));
    EXPECT_EQ(ops().RowProblem(list, 3), "");
    // Rows that are not there: nothing happens.
    ops().SetRowBold(list, 9, true);
    ops().SetRowProblem(list, -1, "x");
    EXPECT_FALSE(ops().IsRowBold(list, 9));
    EXPECT_EQ(ops().RowProblem(list, -1), "");
    ops().DeleteAllRows(list);
  }
}

TEST_P(WindowContract, SelectedRowFollowsInsertsAndDeletes) {
  for (Control list : kLists) {
    SCOPED_TRACE(ControlName(list));
    for (int i = 0; i < 4; ++i) ops().InsertRow(list, -1);
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 2);
    EXPECT_EQ(ops().SelectedRow(list), 2);
    ops().InsertRow(list, 0);  // the selected row moves down with its content
    EXPECT_EQ(ops().SelectedRow(list), 3);
    ops().DeleteRow(list, 0);
    EXPECT_EQ(ops().SelectedRow(list), 2);
    ops().DeleteRow(list, 2);  // the selected row itself
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 1);
    ops().SelectRow(list, 99);  // a missing row clears the selection
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 0);
    ops().SelectRow(list, -1);
    EXPECT_EQ(ops().SelectedRow(list), -1);
    ops().SelectRow(list, 1);
    ops().DeleteAllRows(list);
    EXPECT_EQ(ops().SelectedRow(list), -1);
  }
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
  std::jthread worker([&] {
    WindowOps& w = ops();
    for (int i = 0; i < kRows; ++i) {
      int row = w.InsertRow(Control::PostList, 0);
      if (row != 0) ++mismatches;
      Text title = Gbk("帖子") + IntToText(i);
      w.SetCell(Control::PostList, row, 1, title);
      if (w.Cell(Control::PostList, 0, 1) != title) ++mismatches;
      w.SetStatusText(kStatusMessagePart, IntToText(i));
      if (w.StatusText(kStatusMessagePart) != IntToText(i)) ++mismatches;
    }
    w.SetText(Control::PageTextView, Gbk("页面"));
    if (w.GetText(Control::PageTextView) != Gbk("页面")) ++mismatches;
    if (w.RowCount(Control::PostList) != kRows) ++mismatches;
    w.SetCurrentTab(1);
    w.MessageBox(Gbk("来自工作线程"));
    w.DeleteRow(Control::PostList, kRows - 1);
    w.Wait(5);
    done = true;
  });
  auto start = Clock::now();
  while (!done && MillisecondsSince(start) < 20000) ops().Wait(2);
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(ops().RowCount(Control::PostList), kRows - 1);
  EXPECT_EQ(ops().Cell(Control::PostList, 0, 1), Gbk("帖子") + IntToText(kRows - 1));
  EXPECT_EQ(ops().Cell(Control::PostList, kRows - 2, 1), Gbk("帖子1"));
  EXPECT_EQ(ops().StatusText(kStatusMessagePart), IntToText(kRows - 1));
  EXPECT_EQ(ops().CurrentTab(), 1);
  auto messages = window_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].second, Gbk("信息："));
}

}  // namespace
}  // namespace qw
