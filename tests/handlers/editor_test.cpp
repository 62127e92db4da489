#include "handlers/editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handlers/list_actions.h"
#include "handlers/settings_actions.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "monitor_fixture.h"
#include "store/settings_file.h"
#include "support/loopback_server.h"
#include "support/one_pass.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

constexpr Control kList = Control::ProjectList;

using Row = std::vector<std::string>;  // columns 0..9, UTF-8

const Row kRows[] = {
    {"1", "卡饭论坛", "http://bbs.kafan.cn/forum-215-1.html", "旧帖一", "3-1 9:5 7", "", "", "",
     "1", "(a)(b)"},
    {"2", "远景论坛", "http://bbs.pcbeta.com/forum-1.html", "旧帖二", "3-2 10:6 8", "4", "5", "是",
     "1", "(c)(d)"},
    {"3", "数码论坛", "https://example.org/forum.php", "旧帖三", "3-3 11:7 9", "", "", "", "0",
     "(e)(f)"},
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Row& cells : kRows) {
      Project p;
      p.siteName = Gbk(cells[1]);
      p.url = Gbk(cells[2]);
      p.lastTitle = Gbk(cells[3]);
      p.lastTime = Gbk(cells[4]);
      p.catalog = Gbk(cells[5]);
      p.sort = Gbk(cells[6]);
      p.agree = Gbk(cells[7]);
      p.gbk = Gbk(cells[8]);
      p.expression = Gbk(cells[9]);
      app_.projects.Append(p);
    }
    OnIntervalEdited(app_, "60");
    app_.settingsPath = File();
  }
  // Changes one field of a stored project, as a load or an earlier edit would have left it.
  void SetField(int row, Text Project::*field, const Text& value) {
    Project p = *app_.projects.At(row);
    p.*field = value;
    app_.projects.Replace(row, p);
  }

  std::filesystem::path File() const { return dir_.path() / "wzconfig.inf"; }
  Text Setting(const std::string& section, const std::string& key) {
    return ReadSetting(File(), Gbk(section), Gbk(key));
  }
  Row RowOf(int row) {
    Row cells;
    for (int c = 0; c < 10; ++c) cells.push_back(Utf8(window_.ListShown(kList)->Cell(row, c)));
    return cells;
  }
  // The editor filled by hand, as a user would type it.
  void TypeEditor(const std::string& saveTo) {
    window_.SetText(Control::SiteNameEdit, Gbk("新论坛"));
    window_.SetText(Control::ListUrlEdit, "http://127.0.0.1/forum.php");
    window_.SetText(Control::LastPostEdit, Gbk("新帖"));
    window_.SetText(Control::CatalogEdit, "7");
    window_.SetText(Control::SortEdit, "8");
    window_.SetText(Control::AgreeEdit, Gbk("否"));
    window_.SetTicked(Control::GbkCheck, false);
    window_.SetText(Control::RegexCombo, "(x)(y)");
    window_.SetText(Control::SaveToEdit, saveTo);
  }

  test::TempDir dir_;
  MemoryWindow window_;
  AppContext app_{window_};
};

TEST_F(EditorTest, FillEditorPutsTheRowIntoEveryControlAndShowsTheEditorTab) {
  window_.SetCurrentTab(0);
  FillEditor(app_, 1);
  EXPECT_EQ(window_.GetText(Control::SiteNameEdit), Gbk("远景论坛"));
  EXPECT_EQ(window_.GetText(Control::ListUrlEdit), "http://bbs.pcbeta.com/forum-1.html");
  EXPECT_EQ(window_.GetText(Control::LastPostEdit), Gbk("旧帖二"));
  EXPECT_EQ(window_.GetText(Control::CatalogEdit), "4");
  EXPECT_EQ(window_.GetText(Control::SortEdit), "5");
  EXPECT_EQ(window_.GetText(Control::AgreeEdit), Gbk("是"));
  EXPECT_TRUE(window_.IsTicked(Control::GbkCheck));
  EXPECT_EQ(window_.GetText(Control::SaveToEdit), "2");
  EXPECT_EQ(window_.GetText(Control::RegexCombo), "(c)(d)");
  EXPECT_EQ(window_.CurrentTab(), kEditorTab);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 请编辑配置"));
}

TEST_F(EditorTest, GbkCheckTicksOnlyForExactlyOne) {
  struct Case {
    const char* cell;
    bool ticked;
  };
  for (Case c :
       {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"01", false}, Case{"1 ", false}}) {
    SCOPED_TRACE(std::string("cell \"") + c.cell + "\"");
    SetField(0, &Project::gbk, c.cell);
    window_.SetTicked(Control::GbkCheck, !c.ticked);
    FillEditor(app_, 0);
    EXPECT_EQ(window_.IsTicked(Control::GbkCheck), c.ticked);
    SubmitProject(app_);
    EXPECT_EQ(window_.ListShown(kList)->Cell(0, kGbkColumn), c.ticked ? "1" : "0");
    EXPECT_EQ(Setting("1", "isgbk"), c.ticked ? "1" : "0");
  }
}

TEST_F(EditorTest, NewProjectEmptiesTheEditorAndBringsItToTheFront) {
  FillEditor(app_, 0);
  window_.SetCurrentTab(0);
  NewProject(app_);
  for (Control c :
       {Control::SiteNameEdit, Control::ListUrlEdit, Control::LastPostEdit, Control::CatalogEdit,
        Control::SortEdit, Control::AgreeEdit, Control::RegexCombo})
    EXPECT_EQ(window_.GetText(c), "") << ControlName(c);
  EXPECT_FALSE(window_.IsTicked(Control::GbkCheck));
  EXPECT_EQ(window_.GetText(Control::SaveToEdit), "0");
  EXPECT_EQ(window_.CurrentTab(), kEditorTab);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 请编辑配置"));
}

TEST_F(EditorTest, EditProjectTakesTheSelectedRowOrEmptiesWithNone) {
  window_.SelectRow(kList, 2);
  EditProject(app_);
  EXPECT_EQ(window_.GetText(Control::SiteNameEdit), Gbk("数码论坛"));
  EXPECT_EQ(window_.GetText(Control::SaveToEdit), "3");
  EXPECT_FALSE(window_.IsTicked(Control::GbkCheck));
  EXPECT_EQ(window_.CurrentTab(), kEditorTab);

  window_.SelectRow(kList, -1);
  window_.SetCurrentTab(0);
  EditProject(app_);
  EXPECT_EQ(window_.GetText(Control::SiteNameEdit), "");
  EXPECT_EQ(window_.GetText(Control::SaveToEdit), "0");
  EXPECT_EQ(window_.CurrentTab(), kEditorTab);
}

TEST_F(EditorTest, SubmitZeroAppendsRowFourAndSavesSectionFour) {
  TypeEditor("0");
  SubmitProject(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 4);
  EXPECT_EQ(RowOf(3), (Row{"4", "新论坛", "http://127.0.0.1/forum.php", "新帖", "", "7", "8", "否",
                           "0", "(x)(y)"}));
  EXPECT_EQ(RowOf(0), kRows[0]);
  EXPECT_EQ(app_.projects.Count(), 4);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart),
            Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：4"));
  EXPECT_EQ(Setting("配置", "项目数"), "4");
  EXPECT_EQ(Setting("4", "webname"), Gbk("新论坛"));
  EXPECT_EQ(Setting("4", "url"), "http://127.0.0.1/forum.php");
  EXPECT_EQ(Setting("4", "regular"), "(x)(y)");
  EXPECT_EQ(Setting("4", "isgbk"), "0");
  // A new project gets an id of its own, which the save keeps.
  const Text id = app_.projects.At(3)->id;
  EXPECT_EQ(id.size(), 16u);
  for (int row = 0; row < 3; ++row) EXPECT_NE(app_.projects.At(row)->id, id) << row;
  EXPECT_EQ(Setting("4", "id"), id);
}

TEST_F(EditorTest, SubmitTwoOverwritesRowOneAndKeepsItsTimeColumnAndId) {
  const Text id = app_.projects.At(1)->id;
  // A key of the file the editor does not show, and one it shows.
  SetField(1, &Project::firstPost, "1");
  SetField(1, &Project::interval, "300");
  FillEditor(app_, 1);
  EXPECT_EQ(window_.GetText(Control::ProjectIntervalEdit), "300");
  TypeEditor("2");  // another address too
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(1)->id, id);
  EXPECT_EQ(Setting("2", "id"), id);
  EXPECT_TRUE(app_.projects.At(1)->FirstPostWanted());
  EXPECT_EQ(Setting("2", "firstpost"), "1");
  EXPECT_EQ(Setting("2", "interval"), "300");
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 3);
  EXPECT_EQ(RowOf(1), (Row{"2", "新论坛", "http://127.0.0.1/forum.php", "新帖", "3-2 10:6 8", "7",
                           "8", "否", "0", "(x)(y)"}));
  EXPECT_EQ(RowOf(0), kRows[0]);
  EXPECT_EQ(RowOf(2), kRows[2]);
  EXPECT_EQ(app_.projects.Count(), 3);
  EXPECT_EQ(Setting("2", "webname"), Gbk("新论坛"));
  EXPECT_EQ(Setting("2", "lastT"), "3-2 10:6 8");
  EXPECT_EQ(Setting("配置", "项目数"), "3");
}

TEST_F(EditorTest, SubmitNamingNoProjectChangesNothingAndSaysSo) {
  for (const char* saveTo : {"9", "4", "00", "abc", "", "-1", " 0"}) {
    SCOPED_TRACE(std::string("SaveToEdit \"") + saveTo + "\"");
    TypeEditor(saveTo);
    SubmitProject(app_);
    EXPECT_EQ(window_.ListShown(kList)->RowCount(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(RowOf(r), kRows[r]);
    EXPECT_EQ(window_.StatusText(kStatusMessagePart), NoSuchProjectMessage(saveTo));
    EXPECT_FALSE(std::filesystem::exists(File()));
  }
  EXPECT_EQ(Utf8(NoSuchProjectMessage("9")), " 没有第 9 个项目，列表未更改");
}

TEST_F(EditorTest, SubmitLeavesSubmitButtonAsItWasAndChangeRuleDisablesIt) {
  window_.SetDisabled(Control::SubmitButton, false);
  TypeEditor("0");
  SubmitProject(app_);
  EXPECT_FALSE(window_.IsDisabled(Control::SubmitButton));
  OnChangeRule(app_);
  EXPECT_TRUE(window_.IsDisabled(Control::SubmitButton));
  SubmitProject(app_);
  EXPECT_TRUE(window_.IsDisabled(Control::SubmitButton));
  EXPECT_EQ(window_.ListShown(kList)->RowCount(), 5);
}

TEST_F(EditorTest, DeleteProjectRowRemovesTheSelectionAndNumbersTheRestAfresh) {
  window_.SelectRow(kList, 0);
  DeleteProjectRow(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 2);
  ASSERT_EQ(app_.projects.Count(), 2);
  Row second = kRows[1], third = kRows[2];
  second[0] = Text("1");
  third[0] = "2";
  EXPECT_EQ(RowOf(0), second);
  EXPECT_EQ(RowOf(1), third);
  EXPECT_EQ(app_.projects.At(1)->siteName, Gbk("数码论坛"));
  EXPECT_FALSE(std::filesystem::exists(File()));
  // What the bar said of the projects no longer holds: it names the one gone and the count.
  EXPECT_EQ(Utf8(window_.StatusText(kStatusMessagePart)),
            " 已删除项目“卡饭论坛”  论坛数：2（点“保存配置”写入配置文件）");

  // The number shown names the project the editor then changes.
  window_.SelectRow(kList, 1);
  EditProject(app_);
  EXPECT_EQ(window_.GetText(Control::SaveToEdit), "2");
  window_.SetText(Control::SiteNameEdit, Gbk("改名"));
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(1)->siteName, Gbk("改名"));
  EXPECT_EQ(app_.projects.At(0)->siteName, Gbk("远景论坛"));
}

TEST_F(EditorTest, DeleteWithNoSelectionKeepsTheRows) {
  window_.SelectRow(kList, -1);
  window_.SetStatusText(kStatusMessagePart, "before");
  DeleteProjectRow(app_);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), "before");
  EXPECT_EQ(window_.ListShown(kList)->RowCount(), 3);
  EXPECT_EQ(app_.projects.Count(), 3);
}

TEST_F(EditorTest, OpenProjectPageOpensTheSelectedAddressThroughTheGuard) {
  OpenProjectPage(app_);
  EXPECT_TRUE(window_.OpenedAddresses().empty());
  window_.SelectRow(kList, 2);
  OpenProjectPage(app_);
  EXPECT_EQ(window_.OpenedAddresses(), (std::vector<Text>{"https://example.org/forum.php"}));

  SetField(0, &Project::url, "javascript:alert(1)");
  window_.SelectRow(kList, 0);
  OpenProjectPage(app_);
  EXPECT_EQ(window_.OpenedAddresses().size(), 1u);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), RefusedAddressMessage("javascript:alert(1)"));
}

// The threads a project found stay known when the editor moves it to another address of the
// same list; a new project at that address has found nothing yet.
TEST(ProjectIdentityTest, AnAddressChangedInTheEditorReportsNothingAgain) {
  test::LoopbackServer server;
  // Ordered by when they were posted rather than by the last reply, the threads come in
  // another order: the last title seen no longer tops the page.
  server.Answer("/l?inajax=1", test::LoopbackServer::Response(test::AnchorPage("s", {1, 2})));
  server.Answer("/l?orderby=dateline&inajax=1",
                test::LoopbackServer::Response(test::AnchorPage("s", {2, 1, 3})));
  test::TempDir dir;
  MemoryWindow window;
  AppContext app(window);
  app.settingsPath = dir.path() / "wzconfig.inf";
  Project p;
  p.siteName = "s";
  p.url = server.Url("/l");
  p.gbk = "1";
  p.expression = test::kSimpleExpression;
  app.projects.Append(p);
  const MonitorTimings quick{.projectPauseMs = 0, .msPerSecond = 1};
  test::CheckEveryProjectOnce(window, app.projects, app.posts, app.fetcher, {},
                              quick);  // the first check
  server.Answer("/l?inajax=1", test::LoopbackServer::Response(test::AnchorPage("s", {3, 1, 2})));
  test::CheckEveryProjectOnce(window, app.projects, app.posts, app.fetcher, {}, quick);
  ASSERT_EQ(app.posts.ShownCount(), 1);

  FillEditor(app, 0);
  window.SetText(Control::ListUrlEdit, server.Url("/l?orderby=dateline"));
  SubmitProject(app);
  server.ForgetRequests();
  test::CheckEveryProjectOnce(window, app.projects, app.posts, app.fetcher, {}, quick);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("orderby=dateline"), std::string::npos);
  EXPECT_EQ(app.posts.ShownCount(), 1);
  EXPECT_EQ(window.ListShown(Control::PostList)->RowCount(), 1);

  // Added anew (保存到 0) at the same address, it is a project of its own.
  window.SetText(Control::SaveToEdit, "0");
  window.SetText(Control::LastPostEdit, "");
  SubmitProject(app);
  ASSERT_EQ(app.projects.Count(), 2);
  EXPECT_NE(app.projects.At(1)->id, app.projects.At(0)->id);
  EXPECT_FALSE(app.posts.KnowsProject(app.projects.At(1)->id));
  test::CheckEveryProjectOnce(window, app.projects, app.posts, app.fetcher, {}, quick);
  EXPECT_TRUE(app.posts.KnowsProject(app.projects.At(1)->id));  // its own first check
  EXPECT_EQ(app.posts.ShownCount(), 1);
}

TEST(PostMenuTest, MarksTheSelectedPostOrAllReadAndThePostMenuPopsUp) {
  MemoryWindow window;
  AppContext app(window);
  app.posts.Add({{.title = "a", .address = "http://h/1"},
                 {.title = "b", .address = "http://h/2"},
                 {.title = "c", .address = "http://h/3"}});
  ShowPostMenu(app);
  EXPECT_EQ(window.PostMenuPopups(), 1);
  MarkPostRead(app);  // nothing selected
  EXPECT_EQ(app.posts.UnreadCount(), 3);
  window.SelectRow(Control::PostList, 1);
  MarkPostRead(app);
  EXPECT_EQ(app.posts.UnreadCount(), 2);
  EXPECT_TRUE(window.ListShown(Control::PostList)->State(0).bold);
  EXPECT_FALSE(window.ListShown(Control::PostList)->State(1).bold);
  MarkAllPostsRead(app);
  EXPECT_EQ(app.posts.UnreadCount(), 0);
  for (int row = 0; row < 3; ++row)
    EXPECT_FALSE(window.ListShown(Control::PostList)->State(row).bold);
}

TEST(PercentDecodeTest, DecodesByteByByteAsTheLookupGives) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"thread.php?tid=5&amp;extra=page%3D1", "thread.php?tid=5&amp;extra=page=1"},
      {"a%2fb%2Fc", "a/b/c"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"%e4%b8%ad", "\xE4\xB8\xAD"},
      {"abc%", "abc"},
      {"abc%4", "abc\x40"},
      {"%zz", "\xDE"},
      {"x%00y", "xy"},
      {"%z1", std::string(1, static_cast<char>((-2 * 16 + 1 + 256) % 256))},
      {"a+b%20c", "a+b c"},
      {Gbk("中文%41"), Gbk("中文A")},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << "input " << c.in;
}

TEST(OpenPostTest, OpensTheDecodedAddressWithoutAmpEscapes) {
  struct Case {
    std::string cell;
    std::vector<Text> opened;
  };
  const Case cases[] = {
      {"http://h/thread.php?tid=5&amp;extra=page%3D1", {"http://h/thread.php?tid=5&extra=page=1"}},
      {"https://h/a%2Fb?x=1&amp;amp;y=2", {"https://h/a/b?x=1&y=2"}},
      {"javascript:alert(1)", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    MemoryWindow window;
    AppContext app(window);
    Post post{.site = "site", .title = "title", .address = c.cell};
    app.posts.Add({post});
    const int row = 0;
    EXPECT_TRUE(window.ListShown(Control::PostList)->State(row).bold);  // unread
    OpenPost(app);
    EXPECT_TRUE(window.OpenedAddresses().empty()) << "nothing selected";
    window.SelectRow(Control::PostList, row);
    OpenPost(app);
    EXPECT_FALSE(window.ListShown(Control::PostList)->State(row).bold);
    EXPECT_EQ(app.posts.UnreadCount(), 0);
    EXPECT_EQ(window.OpenedAddresses(), c.opened);
  }
}

// The project's own interval and its keyword rules are shown and stored by the editor; an empty
// one takes its key out of the file, so that a file that never had it saves as before.
TEST_F(EditorTest, IntervalAndKeywordRulesAreEditedAndAnEmptyOneLeavesNoKey) {
  SaveProjects(app_);
  const auto bytes = [&] {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_EQ(before.find("interval"), std::string::npos);

  FillEditor(app_, 0);
  EXPECT_EQ(window_.GetText(Control::ProjectIntervalEdit), "");
  EXPECT_EQ(window_.GetText(Control::WatchWordsEdit), "");
  SubmitProject(app_);  // nothing changed
  EXPECT_EQ(bytes(), before);

  window_.SetText(Control::ProjectIntervalEdit, "45");
  window_.SetText(Control::WatchWordsEdit, Gbk("出售 显卡"));
  window_.SetText(Control::ExcludeWordsEdit, Gbk("求购"));
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(0)->interval, "45");
  EXPECT_EQ(Setting("1", "interval"), "45");
  EXPECT_EQ(Setting("1", "关注词"), Gbk("出售 显卡"));
  EXPECT_EQ(Setting("1", "排除词"), Gbk("求购"));
  FillEditor(app_, 2);
  FillEditor(app_, 0);
  EXPECT_EQ(window_.GetText(Control::ProjectIntervalEdit), "45");
  EXPECT_EQ(window_.GetText(Control::WatchWordsEdit), Gbk("出售 显卡"));
  EXPECT_EQ(window_.GetText(Control::ExcludeWordsEdit), Gbk("求购"));

  for (Control c :
       {Control::ProjectIntervalEdit, Control::WatchWordsEdit, Control::ExcludeWordsEdit})
    window_.SetText(c, "");
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(0)->interval, "");
  EXPECT_EQ(bytes(), before);  // the keys are gone again
}

TEST_F(EditorTest, AnEmptySiteNameIsRefusedWithAMessage) {
  for (const char* name : {"", "  "}) {
    SCOPED_TRACE(std::string("网站名称 \"") + name + "\"");
    for (const char* saveTo : {"0", "2"}) {
      TypeEditor(saveTo);
      window_.SetText(Control::SiteNameEdit, name);
      SubmitProject(app_);
      EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 网站名称不能为空"));
      EXPECT_EQ(app_.projects.Count(), 3);
      for (int r = 0; r < 3; ++r) EXPECT_EQ(RowOf(r), kRows[r]);
      EXPECT_FALSE(std::filesystem::exists(File()));
    }
  }
}

// An address that is a project already, written another way (letter case of the scheme and
// host, blanks around it, no scheme), is added again only on 是; the path's case and the
// project's own address when it is edited ask nothing.
TEST_F(EditorTest, ASecondProjectAtAnAddressIsAddedOnlyWhenTheUserSaysSo) {
  const struct {
    const char* address;
    const char* saveTo;
    bool asked;
  } cases[] = {
      {"http://bbs.kafan.cn/forum-215-1.html", "0", true},
      {"HTTP://BBS.KaFan.CN/forum-215-1.html  ", "0", true},
      {"bbs.kafan.cn/forum-215-1.html", "0", true},
      {"http://bbs.kafan.cn/forum-215-1.html\r\n", "0", true},
      {"http://bbs.kafan.cn/FORUM-215-1.html", "0", false},
      {"https://bbs.kafan.cn/forum-215-1.html", "0", false},
      {"http://bbs.kafan.cn/forum-215-1.html", "1", false},  // itself, edited
      {"http://bbs.kafan.cn/forum-215-1.html", "3", true},   // another one made the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " into " + c.saveTo);
    for (bool yes : {false, true}) {
      app_.projects.ReplaceAll({});
      SetUp();
      const size_t asked = window_.Questions().size();
      window_.SetAnswer(yes);
      TypeEditor(c.saveTo);
      window_.SetText(Control::ListUrlEdit, c.address);
      SubmitProject(app_);
      const std::vector<MemoryWindow::Message> questions = window_.Questions();
      ASSERT_EQ(questions.size(), asked + (c.asked ? 1 : 0));
      const bool stored = !c.asked || yes;
      const int count = std::string(c.saveTo) == "0" && stored ? 4 : 3;
      EXPECT_EQ(app_.projects.Count(), count);
      if (!c.asked) continue;
      EXPECT_EQ(questions.back().text,
                Gbk("这个采集地址已经是第 1 个项目“卡饭论坛”，同一个版块的新帖会报两次。"
                    "还要再添加一个吗？"));
      if (!yes) {
        EXPECT_EQ(window_.StatusText(kStatusMessagePart), Gbk(" 没有提交：这个地址已经是一个项目"));
        EXPECT_EQ(RowOf(2), kRows[2]);
      }
    }
  }
}

}  // namespace
}  // namespace qw
