#include "app/startup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/widgets.h"
#include "app_fixture.h"
#include "feed/feed_documents.h"
#include "handlers/settings_actions.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "platform/platform.h"
#include "store/ini_file.h"
#include "store/settings_file.h"
#include "support/loopback_server.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

// The start's status text without the post database's size, which ends it and counts posts
// posts ("  帖子数据库：0.1 MB，共 1 条").
Text WithoutDatabaseNote(const Text& status, int posts) {
  const Text mark = Gbk("  帖子数据库：");
  const size_t at = status.rfind(mark);
  EXPECT_NE(at, Text::npos) << Utf8(status);
  if (at == Text::npos) return status;
  const Text note = status.substr(at);
  EXPECT_TRUE(note.ends_with(Gbk(" MB，共 " + std::to_string(posts) + " 条"))) << Utf8(note);
  return status.substr(0, at);
}

// The lines of a settings file, line endings and blank lines left out.
std::vector<Text> FileLines(const std::filesystem::path& file) {
  std::vector<Text> lines;
  Bytes bytes = ReadBytes(file);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == Bytes::npos) end = bytes.size();
    Text line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(Startup, FirstStartWritesOnlyTheSoftwareName) {
  TempDir dir;
  AppWindow app;
  AppContext context(app.ops);
  OnMainWindowCreated(context, dir.path());

  EXPECT_EQ(context.settingsPath, dir.path() / "wzconfig.inf");
  std::vector<Text> expected = {Gbk("[配置]"), Gbk("软件名=Quillwatch (Discuz通用版) ")};
  EXPECT_EQ(FileLines(context.settingsPath), expected);
  EXPECT_EQ(app.window.windowTitle(), QStringLiteral("Quillwatch (Discuz通用版) v1.0"));
  // No "频率" in the file: the interval edit is emptied.
  EXPECT_EQ(app.window.findChild<QLineEdit*>(QStringLiteral("IntervalEdit"))->text(), QString());
  EXPECT_EQ(Shown(app.window, Control::ProjectList).RowCount(), 0);
  EXPECT_EQ(context.projects.Count(), 0);
  EXPECT_EQ(WithoutDatabaseNote(app.ops.StatusText(kStatusMessagePart), 0),
            Gbk(" 配置读取完毕，网页数：0"));
}

TEST(Startup, StoredNameBecomesTheTitleAndTheFileStaysUntouched) {
  TempDir dir;
  const Bytes file =
      Gbk("[配置]\r\n软件名=论坛新帖助手\r\n项目数=2\r\n频率=60\r\n"
          "[1]\r\nwebname=示例论坛\r\nurl=http://bbs.example.com/forum-2-1.html\r\nisgbk=1\r\n"
          "[2]\r\nwebname=技术交流\r\nurl=http://tech.example.org/forum-7-1.html\r\nisgbk=0\r\n");
  const auto path = dir.path() / "wzconfig.inf";
  WriteBytes(path, file);
  auto writtenAt = std::filesystem::last_write_time(path);

  AppWindow app;
  AppContext context(app.ops);
  OnMainWindowCreated(context, dir.path());

  EXPECT_EQ(app.window.windowTitle(), QStringLiteral("论坛新帖助手 v1.0"));
  EXPECT_EQ(ReadBytes(path), file);
  EXPECT_EQ(std::filesystem::last_write_time(path), writtenAt);
  EXPECT_EQ(app.ops.GetText(Control::IntervalEdit), "60");
  EXPECT_EQ(context.projects.watch.interval, "60");
  ASSERT_EQ(Shown(app.window, Control::ProjectList).RowCount(), 2);
  EXPECT_EQ(Shown(app.window, Control::ProjectList).Cell(1, kSiteNameColumn), Gbk("技术交流"));
  EXPECT_EQ(context.projects.Count(), 2);
}

TEST(Startup, NameReadAsEmptyIsWrittenAgain) {
  struct Case {
    const char* fileUtf8;
    std::vector<const char*> linesAfterUtf8;
  };
  const Case cases[] = {
      // Blanks only read as empty.
      {"[配置]\r\n软件名=   \r\n", {"[配置]", "软件名=Quillwatch (Discuz通用版) "}},
      // Other sections stay as they were.
      {"[其他]\r\nkey=value\r\n",
       {"[其他]", "key=value", "[配置]", "软件名=Quillwatch (Discuz通用版) "}},
      {"[配置]\r\n项目数=0\r\n", {"[配置]", "项目数=0", "软件名=Quillwatch (Discuz通用版) "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileUtf8);
    TempDir dir;
    WriteBytes(dir.path() / "wzconfig.inf", Gbk(c.fileUtf8));
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, dir.path());
    std::vector<Text> expected;
    for (const char* line : c.linesAfterUtf8) expected.push_back(Gbk(line));
    EXPECT_EQ(FileLines(context.settingsPath), expected);
    EXPECT_EQ(window.GetText(Control::MainWindow), Gbk("Quillwatch (Discuz通用版) v1.0"));
  }
}

TEST(Startup, SecondStartShowsTheNameWrittenByTheFirst) {
  TempDir dir;
  for (int start = 0; start < 2; ++start) {
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, dir.path());
    // The stored name loses its trailing blank on reading, so the title is the same.
    EXPECT_EQ(window.GetText(Control::MainWindow), Gbk("Quillwatch (Discuz通用版) v1.0"));
  }
  EXPECT_EQ(FileLines(dir.path() / "wzconfig.inf").size(), 2u);
}

TEST(Startup, NameThatCannotBeWrittenIsReported) {
  TempDir dir;
  // Read without trouble, but read-only: the write is tried and fails.
  const auto path = dir.path() / "wzconfig.inf";
  const Bytes file = Gbk("[配置]\r\n项目数=0\r\n");
  WriteBytes(path, file);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  MemoryWindow window;
  AppContext context(window);
  OnMainWindowCreated(context, dir.path());
  EXPECT_EQ(window.GetText(Control::MainWindow), Gbk("Quillwatch (Discuz通用版) v1.0"));
  Text status = window.StatusText(kStatusMessagePart);
  EXPECT_EQ(status.rfind(SaveFailedText(), 0), 0u) << Utf8(status);
  EXPECT_GT(status.size(), SaveFailedText().size());
  EXPECT_EQ(ReadBytes(path), file);
  EXPECT_EQ(window.ListShown(Control::ProjectList)->RowCount(), 0);
}

// The names in a folder with the kind of each, links not followed, but for the found posts'
// database and the files it keeps beside it.
std::vector<std::pair<std::string, std::filesystem::file_type>> Entries(
    const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::filesystem::file_type>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("quillwatch-posts.db", 0) != 0)
      entries.emplace_back(std::move(name), entry.symlink_status().type());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(Startup, AFileThatCannotBeReadIsReportedAndNothingIsWritten) {
  enum class Kind { ProgramFolderIsAFile, Directory, LinkToDirectory, Oversized };
  for (Kind kind :
       {Kind::ProgramFolderIsAFile, Kind::Directory, Kind::LinkToDirectory, Kind::Oversized}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir dir;
    std::filesystem::path programDirectory = dir.path();
    const auto path = dir.path() / "wzconfig.inf";
    switch (kind) {
      case Kind::ProgramFolderIsAFile:
        programDirectory = dir.path() / "program";
        WriteBytes(programDirectory, "x");
        break;
      case Kind::Directory: std::filesystem::create_directory(path); break;
      case Kind::LinkToDirectory:
        std::filesystem::create_directory(dir.path() / "folder");
        std::filesystem::create_symlink("folder", path);
        break;
      case Kind::Oversized:  // sparse: costs no disk
        WriteBytes(path, Gbk("[配置]\r\n项目数=0\r\n"));
        std::filesystem::resize_file(path, kMaxSettingsFileBytes + 1);
        break;
    }
    const auto before = Entries(dir.path());
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, programDirectory);
    EXPECT_EQ(window.GetText(Control::MainWindow), Gbk("Quillwatch (Discuz通用版) v1.0"));
    const Text status = window.StatusText(kStatusMessagePart);
    EXPECT_EQ(status.rfind(ReadFailedText(), 0), 0u) << Utf8(status);
    EXPECT_GT(status.size(), ReadFailedText().size());
    EXPECT_EQ(window.ListShown(Control::ProjectList)->RowCount(), 0);
    EXPECT_EQ(Entries(dir.path()), before);
    if (kind == Kind::ProgramFolderIsAFile) {
      EXPECT_EQ(ReadBytes(programDirectory), "x");
    }
    if (kind == Kind::Oversized) {
      EXPECT_EQ(std::filesystem::file_size(path), kMaxSettingsFileBytes + 1);
      EXPECT_EQ(ReadBytes(path).substr(0, 6), Gbk("[配置]"));
    }
  }
}

TEST(Startup, MarkedFilesAreLoadedWithANoteAndNotWrittenUntilASave) {
  const std::string projects =
      "项目数=2\n频率=60\n[1]\nwebname=示例论坛\nurl=http://bbs.example.com/forum-2-1.html\n"
      "[2]\nwebname=技术交流\nurl=http://tech.example.org/forum-7-1.html\n";
  struct Case {
    FileEncoding encoding;
    bool withName;
    const char* noteUtf8;
  };
  const char* utf8Note = "（配置文件是 UTF-8 编码，保存时将改为 GBK）";
  const char* utf16Note = "（配置文件是 UTF-16 编码，保存时将改为 GBK）";
  const Case cases[] = {
      {FileEncoding::Utf8, true, utf8Note},     {FileEncoding::Utf8, false, utf8Note},
      {FileEncoding::Utf16Le, true, utf16Note}, {FileEncoding::Utf16Le, false, utf16Note},
      {FileEncoding::Utf16Be, true, utf16Note}, {FileEncoding::Utf16Be, false, utf16Note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.encoding)) + (c.withName ? " named" : ""));
    TempDir dir;
    const auto path = dir.path() / "wzconfig.inf";
    const Bytes file = test::EncodedLines(
        std::string("[配置]\n") + (c.withName ? "软件名=论坛新帖助手\n" : "") + projects,
        c.encoding);
    WriteBytes(path, file);
    const auto writtenAt = std::filesystem::last_write_time(path);

    std::vector<std::string> ids;  // the projects', which the file does not hold yet
    {
      MemoryWindow window;
      AppContext context(window);
      OnMainWindowCreated(context, dir.path());
      EXPECT_EQ(ReadBytes(path), file);
      EXPECT_EQ(std::filesystem::last_write_time(path), writtenAt);
      EXPECT_EQ(window.GetText(Control::MainWindow),
                Gbk(c.withName ? "论坛新帖助手 v1.0" : "Quillwatch (Discuz通用版) v1.0"));
      EXPECT_EQ(WithoutDatabaseNote(window.StatusText(kStatusMessagePart), 0),
                Gbk(" 配置读取完毕，网页数：2") + Gbk(c.noteUtf8));
      ASSERT_EQ(window.ListShown(Control::ProjectList)->RowCount(), 2);
      EXPECT_EQ(window.ListShown(Control::ProjectList)->Cell(1, kSiteNameColumn), Gbk("技术交流"));
      EXPECT_EQ(window.GetText(Control::IntervalEdit), "60");
      // The save the user asks for writes GBK, and the ids; the next start finds a name or
      // writes one.
      SaveProjects(context);
      for (int i = 0; i < 2; ++i) ids.push_back(context.projects.At(i)->id);
    }
    EXPECT_EQ(ReadBytes(path),
              test::GbkLines(std::string("[配置]\n") + (c.withName ? "软件名=论坛新帖助手\n" : "") +
                             "项目数=2\n频率=60\n"
                             "[1]\nwebname=示例论坛\nurl=http://bbs.example.com/forum-2-1.html\n"
                             "code=示例论坛\ntitle=\nlastT=\ncatalog=\nsort=\nisagree=\n"
                             "isgbk=\nregular=\nid=" +
                             ids[0] +
                             "\n"
                             "[2]\nwebname=技术交流\nurl=http://tech.example.org/forum-7-1.html\n"
                             "code=技术交流\ntitle=\nlastT=\ncatalog=\nsort=\nisagree=\n"
                             "isgbk=\nregular=\nid=" +
                             ids[1] + "\n"));
    MemoryWindow again;
    AppContext second(again);
    OnMainWindowCreated(second, dir.path());
    EXPECT_EQ(WithoutDatabaseNote(again.StatusText(kStatusMessagePart), 0),
              Gbk(" 配置读取完毕，网页数：2"));
    EXPECT_EQ(again.GetText(Control::MainWindow),
              Gbk(c.withName ? "论坛新帖助手 v1.0" : "Quillwatch (Discuz通用版) v1.0"));
    EXPECT_EQ(IniFile::Parse(ReadBytes(path)).Get(Gbk("配置"), Gbk("软件名")),
              Gbk(c.withName ? "论坛新帖助手" : "Quillwatch (Discuz通用版)"));
  }
}

TEST(Startup, RemovesWhatACutShortSaveLeftAndNothingElse) {
  TempDir dir;
  const auto path = dir.path() / "wzconfig.inf";
  const Bytes file = Gbk("[配置]\r\n软件名=论坛新帖助手\r\n项目数=0\r\n");
  WriteBytes(path, file);
  WriteBytes(dir.path() / "wzconfig.inf.0123456789ab.tmp", Gbk("[配置]\r\n软件名=论"));
  WriteBytes(dir.path() / "wzconfig.inf.tmp", "left by an older version");
  std::filesystem::create_directory(dir.path() / "wzconfig.inf.abcdef012345.tmp");
  TempDir elsewhere;
  WriteBytes(elsewhere.path() / "victim", "not ours");
  std::filesystem::create_symlink(elsewhere.path() / "victim",
                                  dir.path() / "wzconfig.inf.a1b2c3d4e5f6.tmp");
  MemoryWindow window;
  AppContext context(window);
  OnMainWindowCreated(context, dir.path());
  using std::filesystem::file_type;
  const std::vector<std::pair<std::string, file_type>> expected = {
      {"wzconfig.inf", file_type::regular},
      {"wzconfig.inf.a1b2c3d4e5f6.tmp", file_type::symlink},
      {"wzconfig.inf.abcdef012345.tmp", file_type::directory},
      {"wzconfig.inf.tmp", file_type::regular},
  };
  EXPECT_EQ(Entries(dir.path()), expected);
  EXPECT_EQ(ReadBytes(elsewhere.path() / "victim"), "not ours");
  EXPECT_EQ(ReadBytes(path), file);
  EXPECT_EQ(ReadBytes(dir.path() / "wzconfig.inf.tmp"), "left by an older version");
}

TEST(Startup, FoundPostsComeBackAtTheNextStartAndASecondCopySaysItWorksInMemory) {
  TempDir dir;
  {
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, dir.path());
    context.posts.Add({{.project = "http://f/l",
                        .site = Gbk("论坛"),
                        .title = Gbk("旧帖"),
                        .address = "http://f/t1",
                        .time = "12-12 21:01:05"}});

    // A second copy of the program in the same folder meanwhile.
    MemoryWindow otherWindow;
    AppContext other(otherWindow);
    OnMainWindowCreated(other, dir.path());
    EXPECT_NE(otherWindow.StatusText(kStatusMessagePart).find(Gbk("另一个程序")), Text::npos);
  }
  MemoryWindow window;
  AppContext context(window);
  OnMainWindowCreated(context, dir.path());
  EXPECT_EQ(WithoutDatabaseNote(window.StatusText(kStatusMessagePart), 1),
            Gbk(" 配置读取完毕，网页数：0"));
  ASSERT_EQ(window.ListShown(Control::PostList)->RowCount(), 1);
  EXPECT_EQ(window.ListShown(Control::PostList)->Cell(0, kPostTitleColumn), Gbk("旧帖"));
  EXPECT_EQ(window.ListShown(Control::PostList)->Cell(0, kPostTimeColumn), "12-12 21:01:05");
  EXPECT_TRUE(context.posts.Known("http://f/l", "http://f/t1"));
}

// A settings file from before projects had ids: every start finds the ids the first one was
// given, in the post database, and leaves the file as it is.
TEST(Startup, AFileWithoutIdsFindsTheSameIdsAtEveryStartAndIsNotWritten) {
  TempDir dir;
  const Bytes file =
      Gbk("[配置]\r\n软件名=论坛新帖助手\r\n项目数=2\r\n频率=60\r\n"
          "[1]\r\nwebname=甲\r\nurl=http://a.example/l\r\n[2]\r\nwebname=乙\r\nurl=http://"
          "b.example/l\r\n");
  WriteBytes(dir.path() / "wzconfig.inf", file);
  auto start = [&dir] {
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, dir.path());
    std::vector<Text> ids;
    for (int i = 0; i < context.projects.Count(); ++i) ids.push_back(context.projects.At(i)->id);
    return ids;
  };
  const std::vector<Text> ids = start();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_FALSE(ids[0].empty());
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(start(), ids);
  EXPECT_EQ(ReadBytes(dir.path() / "wzconfig.inf"), file);
}

TEST(Startup, SavingWithoutAnEditKeepsEveryByte) {
  // Values whose bytes GBK does not map one to one onto characters, loaded into the
  // program's window and saved untouched: the file comes back byte for byte.
  TempDir dir;
  const Bytes file = Gbk("[配置]\r\n软件名=论坛新帖助手\r\n项目数=2\r\n频率=60\r\n[1]\r\n") +
                     "webname=ab\x81\r\ncode=ab\x81\r\n"            // dangling lead byte at the end
                     "url=http://bbs.example.com/f\xFF.html\r\n"    // lone trail byte
                     "title=ab\x81\x30\r\n"                         // 81 30
                     "lastT=\r\ncatalog=\r\nsort=\r\nisagree=\r\n"  // empty values
                     "isgbk=1\r\nregular=\x80(.*?)\xFE\x7F\r\nid=3f2a9c0e7b1d4e65\r\n" +
                     Gbk("[2]\r\nwebname=技术交流\r\ncode=技术交流\r\n"
                         "url=http://tech.example.org/forum-7-1.html\r\ntitle=新帖") +
                     "\xB0\r\nlastT=3-9 14:5 7\r\ncatalog=1\r\nsort=2\r\nisagree=0\r\nisgbk=0\r\n"
                     "regular=(.*?)\r\nid=0b4c8d2e6f1a3957\r\n";
  const auto path = dir.path() / "wzconfig.inf";
  WriteBytes(path, file);

  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = path;
  LoadProjects(context);
  ASSERT_EQ(Shown(app.window, Control::ProjectList).RowCount(), 2);
  EXPECT_EQ(Shown(app.window, Control::ProjectList).Cell(0, kLastTitleColumn), "ab\x81\x30");
  SaveProjects(context);
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart),
            Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：2"));
  EXPECT_EQ(ReadBytes(path), file);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(Program, RunsUntilTheWindowIsClosed) {
  TempDir dir;
  QString titleShown;
  bool visible = false;
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != QStringLiteral("MainWindow")) continue;
      titleShown = w->windowTitle();
      visible = w->isVisible();
      w->close();
    }
  });
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(RunProgram(*application, dir.path()), 0);
  EXPECT_TRUE(visible);
  EXPECT_EQ(titleShown, QStringLiteral("Quillwatch (Discuz通用版) v1.0"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "wzconfig.inf"));
  // Everything the program made went with it.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_NE(w->objectName(), QStringLiteral("MainWindow"));
}

// The program keeps its window as it was left: a second run opens it the same way.
TEST(Program, TheNextRunOpensTheWindowAsThisOneLeftIt) {
  TempDir dir;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  struct Seen {
    QSize size;
    int tab = -1;
    int siteWidth = 0;
  };
  // Runs the program; `act` does what the user does before closing it.
  auto run = [&](const std::function<void(MainWindow&)>& act) {
    Seen seen;
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(w);
        if (!window) continue;
        act(*window);
        seen = {window->size(), window->MainTabs()->currentIndex(),
                window->PostList()->header()->sectionSize(kPostSiteColumn)};
        window->close();
      }
    });
    EXPECT_EQ(RunProgram(*application, dir.path()), 0);
    return seen;
  };
  const Seen left = run([](MainWindow& w) {
    w.resize(900, 640);
    w.MainTabs()->setCurrentIndex(2);
    w.PostList()->header()->resizeSection(kPostSiteColumn, 150);
  });
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "quillwatch-window.ini"));
  const std::string settings = ReadBytes(dir.path() / "wzconfig.inf");
  const Seen found = run([](MainWindow&) {});
  EXPECT_EQ(found.size, QSize(900, 640));
  EXPECT_EQ(found.tab, 2);
  EXPECT_EQ(found.siteWidth, 150);
  EXPECT_EQ(left.siteWidth, 150);
  EXPECT_EQ(ReadBytes(dir.path() / "wzconfig.inf"),
            settings);  // the settings file keeps none of it
}

// What a measurement of the whole program takes hold of: the program's context once the
// window is shown with the projects loaded, before any of the window's events is handled.
TEST(Program, HandsItsContextToTheShownHookOnce) {
  TempDir dir;
  WriteBytes(
      dir.path() / "wzconfig.inf",
      Gbk("[配置]\r\n项目数=1\r\n频率=60\r\n[1]\r\nwebname=站\r\nurl=http://127.0.0.1:9/f\r\n"));
  bool eventHandled = false;
  QTimer::singleShot(0, [&] { eventHandled = true; });
  int calls = 0;
  bool visible = false, eventHandledBefore = true;
  int projects = 0;
  Text interval;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  const int result = RunProgram(*application, dir.path(), [&](AppContext& app) {
    ++calls;
    eventHandledBefore = eventHandled;
    projects = app.projects.Count();
    interval = app.window.GetText(Control::IntervalEdit);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("MainWindow")) visible = w->isVisible();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(visible);
  EXPECT_FALSE(eventHandledBefore);
  EXPECT_TRUE(eventHandled);
  EXPECT_EQ(projects, 1);
  EXPECT_EQ(interval, "60");
}

// Turned on in the settings file, the desktop program serves feeds while its window is open,
// and the project menu copies a project's feed address.
TEST(ProgramFeeds, TheWindowServesFeedsAndCopiesAProjectsAddress) {
  TempDir dir;
  WriteBytes(
      dir.path() / "wzconfig.inf",
      Gbk("[配置]\r\n项目数=1\r\n频率=60\r\n提供订阅=1\r\n订阅端口=0\r\n[1]\r\nwebname=站\r\n"
          "url=http://127.0.0.1:9/f\r\nid=0123456789abcdef\r\n"));
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  std::string base, opml, copied;
  int status = 0;
  RunProgram(*application, dir.path(), [&](AppContext& app) {
    base = app.feedBase;
    MainWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<MainWindow*>(w)) window = main;
    if (base.empty() || window == nullptr) {
      QTimer::singleShot(0, [] { QCoreApplication::quit(); });
      return;
    }
    // A reader asks while the window goes on handling its events: the feed is made there.
    std::atomic<bool> answered{false};
    std::thread reader([&] {
      const int port = std::stoi(base.substr(base.rfind(':') + 1));
      httplib::Client client("127.0.0.1", port);
      if (auto answer = client.Get(base.substr(base.find('/', 7)) + "feeds.opml")) {
        status = answer->status;
        opml = answer->body;
      }
      answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 20000));
    reader.join();

    // 复制订阅地址 from the project's menu, clicked as a user clicks it.
    app.window.SetCurrentTab(2);
    ListView* list = window->ProjectList();
    const QPoint row = list->RowRect(0).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row);
    QMenu* menu = window->RuleMenu();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPoint at =
        menu->actionGeometry(window->RuleMenuAction(RuleMenuItem::CopyFeedAddress)).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
    copied = app.window.ClipboardText();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  });
  ASSERT_FALSE(base.empty());
  EXPECT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  EXPECT_EQ(status, 200);
  EXPECT_NE(opml.find(base + "0123456789abcdef.atom"), std::string::npos) << opml;
  EXPECT_EQ(copied, base + "0123456789abcdef.atom");
}

// The program's main window, when one is open.
MainWindow* OpenMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(w)) return window;
  return nullptr;
}

// A second start in the folder of a running copy brings that copy's window forward (out of
// the tray, in front, with the keyboard) and ends at once: no window, watcher or tray icon of
// its own.
TEST(Program, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  TempDir dir;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  int second = -1, mostWindows = 0;
  bool hidden = false, forward = false, secondShown = false;
  const int first = RunProgram(*application, dir.path(), [&](AppContext&) {
    MainWindow* window = OpenMainWindow();
    if (window == nullptr) return QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    window->hide();  // gone to the tray
    hidden = !window->isVisible();
    // Counts main windows while the second start runs; should it open one, it is closed.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      int windows = 0;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<MainWindow*>(w)) continue;
        ++windows;
        if (w != window && w->isVisible()) w->close();
      }
      mostWindows = std::max(mostWindows, windows);
    });
    watch.start(0);
    second = RunProgram(*application, dir.path(), [&](AppContext&) { secondShown = true; });
    watch.stop();
    forward = window->isVisible() && QTest::qWaitForWindowActive(window);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  });
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(hidden);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(secondShown);
  EXPECT_EQ(mostWindows, 1);
  EXPECT_TRUE(forward);
}

// Copies meet by their folder: every spelling of one folder gives one name, another folder
// another, so copies in two folders run side by side.
TEST(SingleInstance, OneNamePerFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  const QString a = InstanceServerName(dir.path() / "a");
  EXPECT_EQ(InstanceServerName(dir.path() / "a" / ".." / "a"), a);
  EXPECT_EQ(InstanceServerName(dir.path() / "a" / ""), a);
#ifndef _WIN32
  std::filesystem::create_directory_symlink(dir.path() / "a", dir.path() / "link");
  EXPECT_EQ(InstanceServerName(dir.path() / "link"), a);
#endif
  EXPECT_NE(InstanceServerName(dir.path() / "b"), a);
  // A copy listens for its folder only.
  int forwarded = 0;
  InstanceServer server(dir.path() / "a", [&] { ++forwarded; });
  ASSERT_TRUE(server.Listening());
  EXPECT_FALSE(AskRunningCopyForward(dir.path() / "b", 2000));
  EXPECT_EQ(forwarded, 0);
  EXPECT_TRUE(AskRunningCopyForward(dir.path() / "a", 20000));
  EXPECT_EQ(forwarded, 1);
}

// The window and the tray wear the program's own icon, drawn from its SVG at any size.
TEST(Program, WearsItsOwnIcon) {
  const QImage small = ProgramIcon().pixmap(16, 16).toImage();
  ASSERT_FALSE(small.isNull()) << "Qt's SVG plugin (libqt6svg6) is missing";
  ASSERT_EQ(small.size(), QSize(16, 16));
  int drawn = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) drawn += qAlpha(small.pixel(x, y)) > 128;
  EXPECT_GT(drawn, 16 * 16 / 3);  // a shape, not a speck
  EXPECT_LT(drawn, 16 * 16);      // nor a square

  TempDir dir;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  QImage worn;
  RunProgram(*application, dir.path(), [&](AppContext&) {
    if (MainWindow* window = OpenMainWindow()) worn = window->windowIcon().pixmap(16, 16).toImage();
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  });
  EXPECT_EQ(worn, small);
}

// Every request of the program names a current desktop browser, or the one the settings
// file's 浏览器标识 names, for a forum that wants that.
TEST(Program, RequestsNameTheBrowserTheSettingsFileGives) {
  test::LoopbackServer server;
  server.Answer("/ua", test::LoopbackServer::Response("ok"));
  const struct {
    const char* key;
    std::string seen;
  } cases[] = {
      {"", "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0"},
      {"浏览器标识= Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n",
       "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"},
  };
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seen);
    TempDir dir;
    const Bytes file =
        Gbk(std::string("[配置]\r\n软件名=站\r\n") + c.key + "项目数=0\r\n频率=60\r\n");
    WriteBytes(dir.path() / "wzconfig.inf", file);
    server.ForgetRequests();
    RunProgram(*application, dir.path(), [&](AppContext& app) {
      app.fetcher.Fetch(server.Url("/ua"));
      SaveProjects(app);
      QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    });
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("\r\nUser-Agent: " + c.seen + "\r\n"), std::string::npos)
        << server.Requests()[0];
    EXPECT_EQ(ReadBytes(dir.path() / "wzconfig.inf"), file);  // a save keeps it as it was
  }
}

// A folder quillwatchd watches is left to it: the window says how to go on and does not open.
TEST(ProgramFeeds, AFolderQuillwatchdWatchesIsLeftToIt) {
  TempDir dir;
  std::string heldBy, error;
  const auto daemon = platform::FolderLock::Take(dir.path(), "quillwatchd 4242", &heldBy, &error);
  ASSERT_NE(daemon, nullptr) << error;
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  // A quit left over from an earlier program in this process would end the box's loop at once.
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  application->exec();
  QString said;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != QStringLiteral("DaemonHoldsFolderBox")) return;
    poll.stop();
    said = box->text();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  });
  poll.start(10);
  bool shown = false;
  EXPECT_EQ(RunProgram(*application, dir.path(), [&](AppContext&) { shown = true; }), 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(said.toStdString(), FolderWatchedByDaemonText(dir.path()));
  EXPECT_NE(said.indexOf(QStringLiteral("SIGHUP")), -1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "wzconfig.inf"));
}

}  // namespace
}  // namespace qw
