#include "handlers/settings_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#ifndef _WIN32
#include "support/child_process.h"
#endif

#include "lists/project_list.h"
#include "monitor/monitor_round.h"
#include "store/ini_file.h"
#include "store/settings_file.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::GbkLines;
using test::ReadBytes;
using test::WriteBytes;

constexpr Control kList = Control::ProjectList;

// The ten used columns of one row, UTF-8.
using Row = std::vector<std::string>;

// A project from the cells of a row (the number is its position), in the store and shown.
void AddRow(AppContext& app, Row cells) {
  cells.resize(10);
  Project p;
  Text Project::*fields[] = {&Project::siteName, &Project::url,     &Project::lastTitle,
                             &Project::lastTime, &Project::catalog, &Project::sort,
                             &Project::agree,    &Project::gbk,     &Project::expression};
  for (int c = 1; c < 10; ++c) p.*fields[c - 1] = Gbk(cells[static_cast<size_t>(c)]);
  app.projects.Append(p);
}

Row RowOf(MemoryWindow& window, int row) {
  Row cells;
  for (int c = 0; c < 10; ++c) cells.push_back(Utf8(window.ListShown(kList)->Cell(row, c)));
  return cells;
}

// From "[name]" up to the next section line, bytes as stored.
std::string SectionBlock(const std::string& file, const std::string& utf8Name) {
  std::string header = "[" + Gbk(utf8Name) + "]\r\n";
  size_t begin = file.find(header);
  if (begin == std::string::npos) return {};
  size_t end = file.find("\r\n[", begin + header.size() - 2);
  return file.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

Text LoadedStatus(int count) { return Gbk(" 配置读取完毕，网页数：") + IntToText(count); }
Text SavedStatus(int count) {
  return Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：") + IntToText(count);
}

bool StartsWith(const Text& text, const Text& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

const Row kRowA = {"1",
                   "卡饭论坛",
                   "https://bbs.kafan.cn/forum-215-1.html",
                   "新帖 “标题”",
                   "12-01 08:30:00",
                   "5",
                   "0",
                   "1",
                   "1",
                   "<a href=\"(.*?)\".*?>(.*?)</a>"};
const Row kRowB = {
    "2", "远景", "http://bbs.pcbeta.com/forum.php?mod=forumdisplay&fid=86", "", "", "", "",
    "",  "0",    "<th class=\"new\">.*?href=\"([^\"]+)\"[^>]*>([^<]+)"};
const Row kRowC = {"3",
                   "吾爱破解",
                   "https://www.52pojie.cn/forum-2-1.html",
                   "标题；带=号",
                   "12-02 23:59:59",
                   "",
                   "",
                   "",
                   "1",
                   "(thread-\\d+-1-1\\.html)\">(.+?)<"};

class SettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return SettingsPath(dir_.path()); }
  void SetUp() override { app_.settingsPath = File(); }
  // A second program that loads what this one saved.
  struct Loaded {
    explicit Loaded(const std::filesystem::path& file) {
      app.settingsPath = file;
      LoadProjects(app);
    }
    MemoryWindow window;
    AppContext app{window};
  };

  test::TempDir dir_;
  MemoryWindow window_;
  AppContext app_{window_};
};

TEST_F(SettingsTest, SettingsPathIsTheFileInTheGivenDirectory) {
  EXPECT_EQ(File(), dir_.path() / "wzconfig.inf");
  EXPECT_EQ(File().filename().string(), "wzconfig.inf");
}

TEST(ProjectListColumns, ThirteenColumnsWithHeadersAndWidths) {
  const ListColumn expected[] = {{"", 20},         {"网站名", 90}, {"网址", 150}, {"最后文章", 80},
                                 {"更新时间", 80}, {"栏", 16},     {"类", 16},    {"审", 16},
                                 {"gbk", 30},      {"正则", 150},  {"未读", 36},  {"状态", 150},
                                 {"", 0}};
  auto columns = ProjectListColumns();
  ASSERT_EQ(columns.size(), 13u);
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_STREQ(columns[i].headerUtf8, expected[i].headerUtf8) << i;
    EXPECT_EQ(columns[i].width, expected[i].width) << i;
  }
}

TEST_F(SettingsTest, FirstStartWritesOnlyTheSoftwareName) {
  const Text section = Gbk("配置"), key = Gbk("软件名");
  EXPECT_EQ(ReadSetting(File(), section, key), "");
  Text error;
  EXPECT_EQ(SoftwareNameAtStart(File(), Gbk("Quillwatch (Discuz通用版) "), &error), "");
  ASSERT_EQ(error, "") << Utf8(error);
  EXPECT_EQ(ReadBytes(File()), GbkLines("[配置]\n软件名=Quillwatch (Discuz通用版) \n"));
  // The trailing blank goes on reading, so the title gets a single blank before " v1.0".
  EXPECT_EQ(ReadSetting(File(), section, key), Gbk("Quillwatch (Discuz通用版)"));

  LoadProjects(app_);
  EXPECT_EQ(window_.ListShown(kList)->RowCount(), 0);
  EXPECT_EQ(window_.GetText(Control::IntervalEdit), "");
  EXPECT_EQ(app_.projects.watch.interval, "");
}

TEST_F(SettingsTest, GbkRowsSurviveASaveAndALoad) {
  for (const Row& row : {kRowA, kRowB, kRowC}) AddRow(app_, row);
  OnIntervalEdited(app_, "120");
  ASSERT_TRUE(app_.projects.HasUnsavedChanges());
  SaveProjects(app_);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), SavedStatus(3));
  EXPECT_FALSE(app_.projects.HasUnsavedChanges());

  Loaded second(File());
  MemoryWindow& loaded = second.window;
  ASSERT_EQ(loaded.ListShown(kList)->RowCount(), 3);
  EXPECT_EQ(second.app.projects.Count(), 3);
  EXPECT_EQ(RowOf(loaded, 0), kRowA);
  EXPECT_EQ(RowOf(loaded, 1), kRowB);
  EXPECT_EQ(RowOf(loaded, 2), kRowC);
  EXPECT_EQ(loaded.GetText(Control::IntervalEdit), "120");
  EXPECT_EQ(second.app.projects.watch.interval, "120");
  EXPECT_EQ(loaded.StatusText(kStatusMessagePart), LoadedStatus(3));
}

TEST_F(SettingsTest, EverySectionHoldsItsKeysInOrderWithCodeEqualToWebname) {
  for (const Row& row : {kRowA, kRowB, kRowC}) AddRow(app_, row);
  SaveProjects(app_);
  std::string file = ReadBytes(File());
  for (int i = 1; i <= 3; ++i) {
    const Row row = RowOf(window_, i - 1);
    std::string expected = "[" + std::to_string(i) + "]\r\n";
    const char* keys[] = {"webname", "code", "url",     "title", "lastT",
                          "catalog", "sort", "isagree", "isgbk", "regular"};
    const int columns[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int k = 0; k < 10; ++k)
      expected += std::string(keys[k]) + "=" + Gbk(row[columns[k]]) + "\r\n";
    // Last, the project's lasting id, which the store gave it.
    expected += "id=" + app_.projects.At(i - 1)->id + "\r\n";
    EXPECT_EQ(SectionBlock(file, std::to_string(i)), expected) << i;
  }
  IniFile ini = IniFile::Parse(file);
  EXPECT_EQ(ini.Get(Gbk("配置"), Gbk("项目数")), "3");
}

TEST_F(SettingsTest, CookiesAreKeptUnderTheirOwnKeyAndFilesWithoutThemStayAsTheyWere) {
  const std::string before = GbkLines(
      "[配置]\n软件名=Quillwatch\n项目数=2\n频率=60\n"
      "[1]\nwebname=甲\ncode=甲\nurl=http://a.example/forum-2-1.html\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=1\nregular=(a)(b)\nid=0123456789abcdef\n"
      "[2]\nwebname=乙\ncode=乙\nurl=http://b.example/forum-3-1.html\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=0\nregular=(c)(d)\nid=fedcba9876543210\n");
  WriteBytes(File(), before);
  LoadProjects(app_);
  ASSERT_EQ(app_.projects.Count(), 2);
  EXPECT_EQ(app_.projects.At(0)->cookie, "");
  SaveProjects(app_);
  EXPECT_EQ(ReadBytes(File()), before);  // no key for a project without cookies

  const Text cookie = "cdb_saltkey=Ab12; cdb_auth=x%2By%3D";
  Project first = *app_.projects.At(0);
  first.cookie = cookie;
  app_.projects.Replace(0, first);
  SaveProjects(app_);
  const std::string saved = ReadBytes(File());
  EXPECT_NE(SectionBlock(saved, "1").find("id=0123456789abcdef\r\ncookie=" + cookie + "\r\n"),
            std::string::npos)
      << SectionBlock(saved, "1");
  EXPECT_EQ(SectionBlock(saved, "2"), SectionBlock(before, "2"));
  {
    Loaded second(File());
    EXPECT_EQ(second.app.projects.At(0)->cookie, cookie);
    EXPECT_EQ(second.app.projects.At(1)->cookie, "");
  }

  // Giving the cookies up empties the key rather than leaving the old ones in the file.
  first.cookie.clear();
  app_.projects.Replace(0, first);
  SaveProjects(app_);
  EXPECT_EQ(ReadSetting(File(), "1", "cookie"), "");
  EXPECT_EQ(Loaded(File()).app.projects.At(0)->cookie, "");
}

// A project checked at its own interval keeps it under its own key; the others go by 频率,
// and a file without the key saves as it was.
TEST_F(SettingsTest, AProjectsOwnIntervalIsKeptUnderItsOwnKey) {
  const std::string before = GbkLines(
      "[配置]\n软件名=Quillwatch\n项目数=2\n频率=60\n"
      "[1]\nwebname=甲\ncode=甲\nurl=http://a.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=1\nregular=(a)(b)\nid=0123456789abcdef\ninterval=30\n"
      "[2]\nwebname=乙\ncode=乙\nurl=http://b.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=0\nregular=(c)(d)\nid=fedcba9876543210\n");
  WriteBytes(File(), before);
  LoadProjects(app_);
  ASSERT_EQ(app_.projects.Count(), 2);
  EXPECT_EQ(ProjectIntervalSeconds(*app_.projects.At(0), 60), 30);
  EXPECT_EQ(ProjectIntervalSeconds(*app_.projects.At(1), 60), 60);
  SaveProjects(app_);
  EXPECT_EQ(ReadBytes(File()), before);
  for (const char* notAnInterval : {"0", "-5", "abc"}) {
    Project p = *app_.projects.At(0);
    p.interval = notAnInterval;
    EXPECT_EQ(ProjectIntervalSeconds(p, 60), 60) << notAnInterval;
  }
}

// Keyword rules live under their own keys, empty by default: a file without them saves as it
// was. 提醒=2 alone keeps meaning POST without balloons; 同时气泡提醒=1 adds them, and is written
// only once ticked. 保留天数 is read (365 without it, 0 for ever) and left as the file has it.
TEST_F(SettingsTest, KeywordRulesBalloonsBesidePostAndDaysKeptUnderNewKeys) {
  const std::string plain = GbkLines(
      "[配置]\n软件名=Quillwatch\n项目数=1\n频率=60\n提醒=2\n"
      "[1]\nwebname=甲\ncode=甲\nurl=http://a.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=1\nregular=(a)(b)\nid=0123456789abcdef\n");
  WriteBytes(File(), plain);
  LoadProjects(app_);
  EXPECT_EQ(app_.projects.watch.alert, AlertMode::Post);
  EXPECT_FALSE(app_.projects.watch.balloonsToo);
  EXPECT_FALSE(BalloonsWanted(app_.projects.watch));
  EXPECT_EQ(app_.projects.watch.keepDays, 365);
  EXPECT_FALSE(window_.IsTicked(Control::BalloonsTooCheck));
  EXPECT_FALSE(window_.IsDisabled(Control::BalloonsTooCheck));
  EXPECT_EQ(app_.projects.At(0)->watchWords, "");
  SaveProjects(app_);
  EXPECT_EQ(ReadBytes(File()), plain);

  const std::string ruled = GbkLines(
      "[配置]\n软件名=Quillwatch\n项目数=1\n频率=60\n提醒=2\n同时气泡提醒=1\n保留天数=0\n"
      "[1]\nwebname=甲\ncode=甲\nurl=http://a.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=1\nregular=(a)(b)\nid=0123456789abcdef\n"
      "关注词=出售 显卡\n排除词=求购\n");
  WriteBytes(File(), ruled);
  LoadProjects(app_);
  EXPECT_TRUE(app_.projects.watch.balloonsToo);
  EXPECT_TRUE(BalloonsWanted(app_.projects.watch));
  EXPECT_TRUE(window_.IsTicked(Control::BalloonsTooCheck));
  EXPECT_EQ(app_.projects.watch.keepDays, 0);
  EXPECT_EQ(app_.projects.At(0)->watchWords, Gbk("出售 显卡"));
  EXPECT_EQ(app_.projects.At(0)->excludeWords, Gbk("求购"));
  SaveProjects(app_);
  EXPECT_EQ(ReadBytes(File()), ruled);

  // Unticked, the key says so; another choice than POST到网站 leaves the box nothing to say.
  OnBalloonsTooChosen(app_, false);
  OnAlertModeChosen(app_, AlertMode::Balloon);
  EXPECT_TRUE(window_.IsDisabled(Control::BalloonsTooCheck));
  SaveProjects(app_);
  EXPECT_EQ(ReadSetting(File(), Gbk("配置"), Gbk("同时气泡提醒")), "0");
  EXPECT_EQ(ReadSetting(File(), Gbk("配置"), Gbk("保留天数")), "0");
  for (const char* days : {"abc", "-3", ""}) {
    WriteBytes(File(), GbkLines(std::string("[配置]\n保留天数=") + days + "\n"));
    LoadProjects(app_);
    EXPECT_EQ(app_.projects.watch.keepDays, 365) << days;
  }
}

// A project whose feed wants first posts says so under its own key, "1" alone meaning yes; a
// file without the key saves as it was, and one with it keeps what it says.
TEST_F(SettingsTest, FirstPostsAreAskedForUnderAProjectsOwnKey) {
  const std::string before = GbkLines(
      "[配置]\n软件名=Quillwatch\n项目数=3\n频率=60\n"
      "[1]\nwebname=甲\ncode=甲\nurl=http://a.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=1\nregular=(a)(b)\nid=0123456789abcdef\nfirstpost=1\n"
      "[2]\nwebname=乙\ncode=乙\nurl=http://b.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=0\nregular=(c)(d)\nid=fedcba9876543210\n"
      "[3]\nwebname=丙\ncode=丙\nurl=http://c.example/l\ntitle=\nlastT=\n"
      "catalog=\nsort=\nisagree=\nisgbk=0\nregular=(e)(f)\nid=00112233445566ff\nfirstpost=yes\n");
  WriteBytes(File(), before);
  LoadProjects(app_);
  ASSERT_EQ(app_.projects.Count(), 3);
  EXPECT_TRUE(app_.projects.At(0)->FirstPostWanted());
  EXPECT_FALSE(app_.projects.At(1)->FirstPostWanted());
  EXPECT_FALSE(app_.projects.At(2)->FirstPostWanted());
  SaveProjects(app_);
  EXPECT_EQ(ReadBytes(File()), before);

  // Given up, the key is emptied rather than left saying yes.
  Project first = *app_.projects.At(0);
  first.firstPost.clear();
  app_.projects.Replace(0, first);
  SaveProjects(app_);
  EXPECT_EQ(ReadSetting(File(), "1", "firstpost"), "");
  EXPECT_FALSE(Loaded(File()).app.projects.At(0)->FirstPostWanted());
  EXPECT_EQ(SectionBlock(ReadBytes(File()), "2"), SectionBlock(before, "2"));
}

TEST_F(SettingsTest, AFileWithoutIdsGetsTheSameIdsAtEveryLoadAndTheNextSaveWritesThem) {
  const std::string before = GbkLines(
      "[配置]\n项目数=2\n频率=60\n"
      "[1]\nwebname=甲\nurl=http://a.example/l\n[2]\nwebname=乙\nurl=http://b.example/l\n");
  WriteBytes(File(), before);
  // One start of the program, with the post database beside the settings file.
  auto start = [this](bool save) {
    MemoryWindow window;
    AppContext app(window);
    app.settingsPath = File();
    EXPECT_EQ(app.posts.Open(PostDatabasePath(dir_.path())), "");
    LoadProjects(app);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), LoadedStatus(2));
    if (save) SaveProjects(app);
    std::vector<Text> ids;
    for (int i = 0; i < app.projects.Count(); ++i) ids.push_back(app.projects.At(i)->id);
    return ids;
  };
  const std::vector<Text> ids = start(false);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].size(), 16u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(start(false), ids);
  EXPECT_EQ(ReadBytes(File()), before);  // a load never writes the file

  EXPECT_EQ(start(true), ids);
  EXPECT_EQ(ReadSetting(File(), "1", "id"), ids[0]);
  EXPECT_EQ(ReadSetting(File(), "2", "id"), ids[1]);
  // From then on the file holds them: loading and saving it changes no byte.
  const std::string saved = ReadBytes(File());
  EXPECT_EQ(start(true), ids);
  EXPECT_EQ(ReadBytes(File()), saved);
}

TEST_F(SettingsTest, SectionsAboveTheCountAreNeitherLoadedNorTouched) {
  std::string text = "[配置]\n项目数=2\n频率=280\n";
  for (int i = 1; i <= 5; ++i)
    text += "[" + std::to_string(i) + "]\nwebname=站" + std::to_string(i) + "\nurl=http://s" +
            std::to_string(i) + "/\n; comment " + std::to_string(i) + "\nfuture=kept\n";
  const std::string before = GbkLines(text);
  WriteBytes(File(), before);

  LoadProjects(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 2);
  EXPECT_EQ(Utf8(window_.ListShown(kList)->Cell(1, kSiteNameColumn)), "站2");
  EXPECT_EQ(app_.projects.Count(), 2);

  Project first = *app_.projects.At(0);
  first.lastTitle = Gbk("新标题");
  app_.projects.Replace(0, first);
  SaveProjects(app_);
  std::string after = ReadBytes(File());
  for (const char* name : {"3", "4", "5"}) {
    ASSERT_FALSE(SectionBlock(before, name).empty());
    EXPECT_EQ(SectionBlock(after, name), SectionBlock(before, name)) << name;
  }
  IniFile ini = IniFile::Parse(after);
  EXPECT_EQ(ini.Get("1", "title"), Gbk("新标题"));
  EXPECT_EQ(ini.Get("1", "future"), "kept");  // unknown keys stay in rewritten sections too
  EXPECT_EQ(ini.Get(Gbk("配置"), Gbk("项目数")), "2");
}

TEST_F(SettingsTest, DeletingAMiddleRowRenumbersSectionsAndLeavesTheOldLastOne) {
  for (const Row& row : {kRowA, kRowB, kRowC}) AddRow(app_, row);
  SaveProjects(app_);
  const std::string oldThird = SectionBlock(ReadBytes(File()), "3");
  ASSERT_FALSE(oldThird.empty());

  app_.projects.Remove(1);
  SaveProjects(app_);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), SavedStatus(2));
  std::string after = ReadBytes(File());
  EXPECT_EQ(SectionBlock(after, "3"), oldThird);
  IniFile ini = IniFile::Parse(after);
  EXPECT_EQ(ini.Get(Gbk("配置"), Gbk("项目数")), "2");
  EXPECT_EQ(ini.Get("1", "webname"), Gbk(kRowA[1]));
  EXPECT_EQ(ini.Get("2", "webname"), Gbk(kRowC[1]));
  EXPECT_EQ(ini.Get("2", "regular"), Gbk(kRowC[9]));

  LoadProjects(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 2);
  Row expectedSecond = kRowC;
  expectedSecond[0] = "2";  // the row showed "3" before the load
  EXPECT_EQ(RowOf(window_, 1), expectedSecond);
}

TEST_F(SettingsTest, LoadingNumbersTheRowsAfresh) {
  WriteBytes(File(), GbkLines("[配置]\n项目数=3\n[1]\nwebname=a\n[2]\nwebname=b\n[3]\n"));
  for (const char* number : {"7", "9", "x", "12"}) AddRow(app_, {number, "old"});
  LoadProjects(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 3);
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(window_.ListShown(kList)->Cell(row, kNumberColumn), IntToText(row + 1));
  EXPECT_EQ(window_.ListShown(kList)->Cell(1, kSiteNameColumn), "b");
}

TEST_F(SettingsTest, QuotesAndSurroundingBlanksAreDroppedOnLoad) {
  WriteBytes(File(), GbkLines("[配置]\n项目数=1\n频率=  45  \n[1]\n"
                              "webname=  站名  \n"
                              "url=\"http://a/?x=1\"\n"
                              "title=\" 带空格 \"\n"
                              "lastT=\t12-01\t\n"
                              "isgbk='1'\n"
                              "regular=\"<a href=\"(.*?)\">(.*?)</a>\"\n"));
  LoadProjects(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 1);
  EXPECT_EQ(window_.GetText(Control::IntervalEdit), "45");
  EXPECT_EQ(app_.projects.watch.interval, "45");
  const std::pair<int, const char*> cells[] = {
      {kSiteNameColumn, "站名"},
      {kUrlColumn, "http://a/?x=1"},
      {kLastTitleColumn, " 带空格 "},
      {kLastTimeColumn, "12-01"},
      {kGbkColumn, "1"},
      {kRegexColumn, "<a href=\"(.*?)\">(.*?)</a>"},
  };
  for (const auto& [column, expected] : cells)
    EXPECT_EQ(Utf8(window_.ListShown(kList)->Cell(0, column)), expected) << column;
}

TEST_F(SettingsTest, EmptyCellsAreSavedAsEmptyKeysAndLoadBackEmpty) {
  AddRow(app_, {"1", "站", "http://x/", "", "", "", "", "", "1", ""});
  OnIntervalEdited(app_, "");
  SaveProjects(app_);
  std::string file = ReadBytes(File());
  for (const char* key : {"title=\r\n", "lastT=\r\n", "catalog=\r\n", "regular=\r\n"})
    EXPECT_NE(SectionBlock(file, "1").find(key), std::string::npos) << key;
  EXPECT_NE(SectionBlock(file, "配置").find(Gbk("频率=\r\n")), std::string::npos);

  Loaded second(File());
  MemoryWindow& loaded = second.window;
  EXPECT_EQ(RowOf(loaded, 0), RowOf(window_, 0));
  EXPECT_EQ(loaded.GetText(Control::IntervalEdit), "");
}

// What the status bar adds when the count promises more sections than the file holds.
Text MissingNote(int written, int found) {
  return Gbk("（配置文件写着 " + std::to_string(written) + " 个项目，只找到 " +
             std::to_string(found) + " 个，缺少的 " + std::to_string(written - found) +
             " 个没有载入）");
}

TEST_F(SettingsTest, CountIsReadAsALeadingInteger) {
  struct Case {
    const char* count;  // UTF-8
    int written;        // the count as read
  };
  const Case cases[] = {
      {"2", 2},
      {"", 0},
      {"abc", 0},
      {"-3", 0},
      {"0", 0},
      {"２", 2},
      {" 3", 3},
      {"4x", 4},
      {"+1", 1},
      {"１.５", 1},
      {"99999999999", 2147483647},  // a damaged count looks only at the sections there are
  };
  for (const Case& c : cases) {
    WriteBytes(File(), GbkLines(std::string("[配置]\n项目数=") + c.count +
                                "\n[1]\nwebname=a\n[2]\nwebname=b\n"));
    AddRow(app_, {"1", "left over"});
    LoadProjects(app_);
    const int rows = std::min(c.written, 2);
    EXPECT_EQ(window_.ListShown(kList)->RowCount(), rows) << c.count;
    EXPECT_EQ(app_.projects.Count(), rows) << c.count;
    EXPECT_EQ(window_.StatusText(kStatusMessagePart),
              LoadedStatus(rows) + (c.written > 2 ? MissingNote(c.written, 2) : Text()))
        << c.count;
  }
}

TEST_F(SettingsTest, SectionsTheCountPromisesButTheFileLacksAreSaidAndNeverSavedEmpty) {
  // [3] and [5] are missing; [04] and [６] are not the sections of numbers, and [7] lies above
  // the count.
  const std::string before = GbkLines(
      "[配置]\n项目数=6\n[1]\nwebname=a\nurl=u1\n[2]\nwebname=b\n[04]\nwebname=x\n"
      "[４]\nwebname=y\n[4]\nwebname=d\nurl=u4\n[６]\nwebname=z\n[7]\nwebname=g\n"
      "[6]\nwebname=f\n");
  WriteBytes(File(), before);
  LoadProjects(app_);
  ASSERT_EQ(window_.ListShown(kList)->RowCount(), 4);
  const char* names[] = {"a", "b", "d", "f"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(window_.ListShown(kList)->Cell(row, kNumberColumn), IntToText(row + 1));
    EXPECT_EQ(window_.ListShown(kList)->Cell(row, kSiteNameColumn), names[row]) << row;
  }
  EXPECT_EQ(window_.ListShown(kList)->Cell(2, kUrlColumn), "u4");
  EXPECT_EQ(window_.StatusText(kStatusMessagePart),
            LoadedStatus(4) + Gbk("（配置文件写着 6 个项目，只找到 4 个，缺少的 2 个没有载入）"));
  EXPECT_FALSE(app_.projects.HasUnsavedChanges());

  SaveProjects(app_);
  const std::string after = ReadBytes(File());
  const IniFile saved = IniFile::Parse(after);
  EXPECT_EQ(saved.Get(Gbk("配置"), Gbk("项目数")), "4");
  EXPECT_EQ(saved.Get("3", "webname"), "d");
  EXPECT_EQ(saved.Get("4", "webname"), "f");
  EXPECT_TRUE(SectionBlock(after, "5").empty());  // no empty project is written out
  EXPECT_EQ(SectionBlock(after, "7"), SectionBlock(before, "7"));
  Loaded again(File());
  EXPECT_EQ(again.app.projects.Count(), 4);
  EXPECT_EQ(again.window.StatusText(kStatusMessagePart), LoadedStatus(4));
}

TEST_F(SettingsTest, ProjectsBeyondTheCapAreSaidAndNotLoaded) {
  struct Case {
    int sections;
    int count;
    Text note;
  };
  const Text capped = Gbk("（项目超过 10000 个，只载入了前 10000 个）");
  const Case cases[] = {
      {kMaxProjectCount, kMaxProjectCount, Text()},
      {kMaxProjectCount + 1, kMaxProjectCount + 1, capped},
      {kMaxProjectCount + 1, kMaxProjectCount + 3,
       MissingNote(kMaxProjectCount + 3, kMaxProjectCount + 1) + capped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    std::string text = "[配置]\n项目数=" + std::to_string(c.count) + "\n";
    // Written last first: the projects come in the order of their numbers.
    for (int i = c.sections; i >= 1; --i) {
      // Appended piece by piece: GCC 12 takes "[" + a temporary for an overlapping copy in
      // Release (-Wrestrict), a false alarm.
      const std::string number = std::to_string(i);
      text.append("[").append(number).append("]\nwebname=").append(number).append("\n");
    }
    WriteBytes(File(), GbkLines(text));
    LoadProjects(app_);
    ASSERT_EQ(app_.projects.Count(), kMaxProjectCount);
    EXPECT_EQ(app_.projects.At(0)->siteName, "1");
    EXPECT_EQ(app_.projects.At(kMaxProjectCount - 1)->siteName, IntToText(kMaxProjectCount));
    EXPECT_EQ(window_.StatusText(kStatusMessagePart), LoadedStatus(kMaxProjectCount) + c.note);
  }
}

TEST_F(SettingsTest, MissingFileGivesNoRowsAndAnEmptyInterval) {
  AddRow(app_, {"1", "old"});
  ASSERT_EQ(window_.GetText(Control::IntervalEdit), "280");
  ASSERT_EQ(app_.projects.watch.interval, "280");
  LoadProjects(app_);
  EXPECT_EQ(window_.ListShown(kList)->RowCount(), 0);
  EXPECT_EQ(window_.GetText(Control::IntervalEdit), "");
  EXPECT_EQ(app_.projects.watch.interval, "");
  EXPECT_EQ(app_.projects.Count(), 0);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), LoadedStatus(0));
  EXPECT_FALSE(std::filesystem::exists(File()));  // loading never creates the file
}

// Ways to make the save fail. Those that rest on file rights are checked by a user without
// root rights as well, since root may write into a read-only folder.
enum class Blocker { ParentIsAFile, SettingsPathIsADirectory, ReadOnlyFile, ReadOnlyDir };

struct FailCase {
  const char* name;
  Blocker blocker;
  bool asUnprivilegedUser;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FailedSaveTest : public SettingsTest, public ::testing::WithParamInterface<FailCase> {
 protected:
  // Sets up the failure; returns the settings file to use.
  std::filesystem::path Block() {
    switch (GetParam().blocker) {
      case Blocker::ParentIsAFile:
        WriteBytes(dir_.path() / "plain", "not a folder");
        return SettingsPath(dir_.path() / "plain");
      case Blocker::SettingsPathIsADirectory:
        std::filesystem::create_directory(File());
        return File();
      case Blocker::ReadOnlyFile:
        std::filesystem::permissions(File(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
        return File();
      case Blocker::ReadOnlyDir:
        std::filesystem::permissions(
            dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        return File();
    }
    return File();
  }
  bool HasOldFile() const {
    return GetParam().blocker == Blocker::ReadOnlyFile ||
           GetParam().blocker == Blocker::ReadOnlyDir;
  }
#ifdef _WIN32
  void SetUp() override {
    if (GetParam().asUnprivilegedUser || GetParam().blocker == Blocker::ReadOnlyDir)
      GTEST_SKIP() << "POSIX rights";
  }
#endif
};

TEST_P(FailedSaveTest, ReportsTheFailureAndLeavesTheOldFile) {
  const std::string before = GbkLines("[配置]\n项目数=1\n频率=280\n[1]\nwebname=旧\n");
  if (HasOldFile()) WriteBytes(File(), before);
  const std::vector<std::string> entriesBefore = Entries(dir_.path());
  AddRow(app_, kRowA);
  AddRow(app_, kRowB);

  // Both ways of writing the file fail with the message and a reason. Returns what is wrong.
  auto save = [&](const std::filesystem::path& file) -> std::string {
    std::string wrong;
    app_.settingsPath = file;
    SaveProjects(app_);
    Text status = window_.StatusText(kStatusMessagePart);
    if (!StartsWith(status, SaveFailedText()) || status.size() == SaveFailedText().size())
      wrong += "SaveProjects reported: " + Utf8(status) + "\n";
    if (!app_.projects.HasUnsavedChanges()) wrong += "the failed save counts as saved\n";
    return wrong;
  };
#ifdef _WIN32
  std::filesystem::path file = Block();
  EXPECT_EQ(save(file), "");
#else
  if (GetParam().asUnprivilegedUser) test::GiveToUnprivilegedUser(dir_.path());
  std::filesystem::path file = Block();
  if (GetParam().asUnprivilegedUser)
    EXPECT_EQ(test::RunInChild([&] { return save(file); }, true), "");
  else
    EXPECT_EQ(save(file), "");
#endif

  if (HasOldFile()) {
    EXPECT_EQ(ReadBytes(File()), before);
  }
  // No temporary file is left behind, and nothing else is made.
  if (GetParam().blocker == Blocker::ParentIsAFile)
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"plain"});
  else if (GetParam().blocker == Blocker::SettingsPathIsADirectory)
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"wzconfig.inf"});
  else
    EXPECT_EQ(Entries(dir_.path()), entriesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, FailedSaveTest,
    ::testing::Values(FailCase{"ParentIsAFile", Blocker::ParentIsAFile, false},
                      FailCase{"SettingsPathIsADirectory", Blocker::SettingsPathIsADirectory,
                               false},
                      FailCase{"ReadOnlyFile", Blocker::ReadOnlyFile, false},
                      FailCase{"ReadOnlyFileAsUnprivilegedUser", Blocker::ReadOnlyFile, true},
                      FailCase{"ReadOnlyDirAsUnprivilegedUser", Blocker::ReadOnlyDir, true}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// What an earlier save or a careless hand left beside the file under the old fixed name of
// the temporary file: the save neither uses nor touches it.
enum class Leftover { File, Directory, LinkToAnotherFile, DanglingLink };

class LeftoverTest : public SettingsTest, public ::testing::WithParamInterface<Leftover> {};

TEST_P(LeftoverTest, IsNoObstacleAndStaysAsItWas) {
  const std::filesystem::path leftover = dir_.path() / "wzconfig.inf.tmp";
  test::TempDir elsewhere;
  const std::filesystem::path victim = elsewhere.path() / "victim";
  switch (GetParam()) {
    case Leftover::File: WriteBytes(leftover, "left by a crash"); break;
    case Leftover::Directory: std::filesystem::create_directory(leftover); break;
    case Leftover::LinkToAnotherFile:
      WriteBytes(victim, "not yours");
      std::filesystem::create_symlink(victim, leftover);
      break;
    case Leftover::DanglingLink: std::filesystem::create_symlink(victim, leftover); break;
  }
  const auto leftoverType = std::filesystem::symlink_status(leftover).type();
  AddRow(app_, kRowA);
  SaveProjects(app_);
  EXPECT_EQ(window_.StatusText(kStatusMessagePart), SavedStatus(1));
  EXPECT_EQ(IniFile::Parse(ReadBytes(File())).Get("1", "webname"), Gbk(kRowA[1]));

  EXPECT_EQ(std::filesystem::symlink_status(leftover).type(), leftoverType);
  if (GetParam() == Leftover::File) {
    EXPECT_EQ(ReadBytes(leftover), "left by a crash");
  } else if (GetParam() == Leftover::LinkToAnotherFile) {
    EXPECT_EQ(ReadBytes(victim), "not yours");
  } else if (GetParam() == Leftover::DanglingLink) {
    EXPECT_FALSE(std::filesystem::exists(victim));
  }
  EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"wzconfig.inf", "wzconfig.inf.tmp"}));
}

std::string LeftoverName(const ::testing::TestParamInfo<Leftover>& info) {
  const char* names[] = {"File", "Directory", "LinkToAnotherFile", "DanglingLink"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverTest,
                         ::testing::Values(Leftover::File, Leftover::Directory,
                                           Leftover::LinkToAnotherFile, Leftover::DanglingLink),
                         LeftoverName);

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(MarkedSettingsFile, LoadsEveryProjectSaysSoAndTheSaveWritesGbk) {
  const std::string body =
      "; 记事本保存\n[配置]\n软件名=论坛助手\n项目数=2\n频率=90\n提醒=0\n"
      "[1]\nwebname=卡饭论坛\nurl=https://bbs.kafan.cn/forum-215-1.html\ntitle=新帖 “标题”\n"
      "isgbk=1\nregular=<a href=\"(.*?)\".*?>(.*?)</a>\nfuture=kept\nid=00000000000000a1\n"
      "[2]\nwebname=远景\nurl=http://bbs.pcbeta.com/\nid=00000000000000a2\n"
      "[其他]\n键=值\n";
  // What a save of the same file in GBK writes.
  test::TempDir gbkDir;
  const auto gbkFile = SettingsPath(gbkDir.path());
  test::WriteBytes(gbkFile, test::GbkLines(body));
  {
    MemoryWindow window;
    AppContext app(window);
    app.settingsPath = gbkFile;
    LoadProjects(app);
    ASSERT_EQ(window.StatusText(kStatusMessagePart), LoadedStatus(2));
    SaveProjects(app);
  }
  const std::string savedFromGbk = test::ReadBytes(gbkFile);
  const IniFile saved = IniFile::Parse(savedFromGbk);
  ASSERT_EQ(saved.Get(Gbk("配置"), Gbk("项目数")), "2");
  ASSERT_EQ(saved.Get(Gbk("配置"), Gbk("软件名")), Gbk("论坛助手"));
  ASSERT_EQ(saved.Get("1", "future"), "kept");
  ASSERT_EQ(saved.Get(Gbk("其他"), Gbk("键")), Gbk("值"));

  struct Case {
    FileEncoding encoding;
    const char* noteUtf8;
  };
  const Case cases[] = {
      {FileEncoding::Utf8, "（配置文件是 UTF-8 编码，保存时将改为 GBK）"},
      {FileEncoding::Utf16Le, "（配置文件是 UTF-16 编码，保存时将改为 GBK）"},
      {FileEncoding::Utf16Be, "（配置文件是 UTF-16 编码，保存时将改为 GBK）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noteUtf8);
    test::TempDir dir;
    const auto file = SettingsPath(dir.path());
    test::WriteBytes(file, test::EncodedLines(body, c.encoding));
    MemoryWindow window;
    AppContext app(window);
    app.settingsPath = file;
    LoadProjects(app);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), LoadedStatus(2) + Gbk(c.noteUtf8));
    ASSERT_EQ(window.ListShown(kList)->RowCount(), 2);
    EXPECT_EQ(Utf8(window.ListShown(kList)->Cell(0, kSiteNameColumn)), "卡饭论坛");
    EXPECT_EQ(Utf8(window.ListShown(kList)->Cell(0, kLastTitleColumn)), "新帖 “标题”");
    EXPECT_EQ(Utf8(window.ListShown(kList)->Cell(1, kSiteNameColumn)), "远景");
    EXPECT_EQ(window.GetText(Control::IntervalEdit), "90");
    EXPECT_EQ(app.projects.watch.interval, "90");
    EXPECT_EQ(app.projects.watch.alert, AlertMode::None);
    EXPECT_TRUE(window.IsTicked(Control::NoAlertRadio));

    SaveProjects(app);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), SavedStatus(2));
    EXPECT_EQ(test::ReadBytes(file), savedFromGbk);
    LoadProjects(app);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), LoadedStatus(2));
  }
}

// A settings file with [配置] and no projects, loaded into a window.
class AlertSetting : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(file, before);
    app.settingsPath = file;
    LoadProjects(app);
  }
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "wzconfig.inf";
  const std::string before = test::GbkLines("[配置]\n项目数=0\n频率=60\n");
  MemoryWindow window;
  AppContext app{window};
};
using PostAddressSetting = AlertSetting;

TEST_F(AlertSetting, AFileWithoutTheKeyMeansBalloonsAndKeepsWithoutItUntilTheChoiceChanges) {
  EXPECT_EQ(app.projects.watch.alert, AlertMode::Balloon);
  EXPECT_TRUE(window.IsTicked(Control::BalloonRadio));
  EXPECT_EQ(app.projects.watch.postAddress, "");
  EXPECT_EQ(window.GetText(Control::PostUrlEdit), "");
  SaveProjects(app);
  EXPECT_EQ(test::ReadBytes(file), before);  // no new key for the default

  struct Case {
    AlertMode mode;
    const char* stored;
    Control ticked;
  } cases[] = {{AlertMode::None, "0", Control::NoAlertRadio},
               {AlertMode::Post, "2", Control::PostRadio},
               {AlertMode::Balloon, "1", Control::BalloonRadio}};  // kept once the file has it
  for (const Case& c : cases) {
    OnAlertModeChosen(app, c.mode);
    SaveProjects(app);
    EXPECT_EQ(ReadSetting(file, Gbk("配置"), Gbk("提醒")), c.stored);
    MemoryWindow loaded;
    AppContext again(loaded);
    again.settingsPath = file;
    LoadProjects(again);
    EXPECT_EQ(again.projects.watch.alert, c.mode);
    for (Control radio : {Control::NoAlertRadio, Control::BalloonRadio, Control::PostRadio})
      EXPECT_EQ(loaded.IsTicked(radio), radio == c.ticked) << ControlName(radio);
  }
}

TEST_F(PostAddressSetting, KeptUnderItsOwnKeyBesideTheChoiceAndEmptiedOnlyWhereItWas) {
  // A file without either key stays without them: see AlertSetting above.
  const Text address = "http://127.0.0.1:8080/receive.php?from=qw&x=1";
  OnAlertModeChosen(app, AlertMode::Post);
  OnPostAddressEdited(app, address);
  SaveProjects(app);
  EXPECT_EQ(window.StatusText(kStatusMessagePart), SavedStatus(0));
  EXPECT_EQ(test::ReadBytes(file),
            test::GbkLines("[配置]\n项目数=0\n频率=60\n提醒=2\nPOST地址=" + address + "\n"));
  MemoryWindow loaded;
  AppContext again(loaded);
  again.settingsPath = file;
  LoadProjects(again);
  EXPECT_EQ(again.projects.watch.alert, AlertMode::Post);
  EXPECT_TRUE(loaded.IsTicked(Control::PostRadio));
  EXPECT_EQ(again.projects.watch.postAddress, address);
  EXPECT_EQ(loaded.GetText(Control::PostUrlEdit), address);

  // Emptying the field empties the key the file has; it is not left to come back.
  OnPostAddressEdited(app, "");
  OnAlertModeChosen(app, AlertMode::Balloon);
  SaveProjects(app);
  EXPECT_EQ(test::ReadBytes(file),
            test::GbkLines("[配置]\n项目数=0\n频率=60\n提醒=1\nPOST地址=\n"));
}

// The core keeps what the user set; controls the program changes without telling it (no edit
// of the user's) are not what a save writes.
TEST_F(AlertSetting, ASaveWritesWhatTheUserSetNotWhatTheControlsShow) {
  OnIntervalEdited(app, "75");
  OnAlertModeChosen(app, AlertMode::Post);
  OnPostAddressEdited(app, "http://127.0.0.1/in");
  window.SetText(Control::IntervalEdit, "5");
  WatchSettings none;
  none.alert = AlertMode::None;
  ShowAlertMode(window, none);
  window.SetText(Control::PostUrlEdit, "http://elsewhere/");
  SaveProjects(app);
  EXPECT_EQ(test::ReadBytes(file),
            test::GbkLines("[配置]\n项目数=0\n频率=75\n提醒=2\nPOST地址=http://127.0.0.1/in\n"));
}

TEST_F(PostAddressSetting, AnAddressNewPostsCannotGoToIsSaidWhenChosenSavedAndLoaded) {
  struct Case {
    const char* address;
    AlertMode mode;
    const char* note;  // UTF-8; "" for none
  } cases[] = {
      {"", AlertMode::Post,
       "  POST到网站：POST地址为空，请填写 http:// 或 https:// 开头的地址，新帖不会发送！"},
      {"  \t", AlertMode::Post,
       "  POST到网站：POST地址为空，请填写 http:// 或 https:// 开头的地址，新帖不会发送！"},
      {"ftp://127.0.0.1/in", AlertMode::Post,
       "  POST到网站：POST地址只能以 http:// 或 https:// 开头：ftp://127.0.0.1/in，新帖不会发送！"},
      {"HTTPS://example.com/in", AlertMode::Post, ""},
      {"example.com:8080/in", AlertMode::Post, ""},  // no scheme: http, as everywhere
      {"", AlertMode::Balloon, ""},                  // the address matters only for POST
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + std::to_string(static_cast<int>(c.mode)));
    OnPostAddressEdited(app, c.address);
    window.SetStatusText(kStatusMessagePart, "before");
    OnAlertModeChosen(app, c.mode);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), *c.note ? Gbk(c.note) : Text("before"));
    SaveProjects(app);
    EXPECT_EQ(window.StatusText(kStatusMessagePart), SavedStatus(0) + Gbk(c.note));
    EXPECT_EQ(ReadSetting(app.settingsPath, Gbk("配置"), Gbk("POST地址")),
              Text(TrimSpacesAndTabs(c.address)))
        << "the address is kept as typed, whatever is wrong with it";
    MemoryWindow loaded;
    AppContext again(loaded);
    again.settingsPath = app.settingsPath;
    LoadProjects(again);
    EXPECT_EQ(loaded.StatusText(kStatusMessagePart), LoadedStatus(0) + Gbk(c.note));
  }
}

}  // namespace
}  // namespace qw
