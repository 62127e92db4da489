#include "app/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "handlers/settings_actions.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "store/settings_file.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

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
  EXPECT_EQ(app.ops.RowCount(Control::ProjectList), 0);
  EXPECT_EQ(context.projects.Count(), 0);
  EXPECT_EQ(app.ops.StatusText(kStatusMessagePart), Gbk(" 配置读取完毕，网页数：0"));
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
  ASSERT_EQ(app.ops.RowCount(Control::ProjectList), 2);
  EXPECT_EQ(app.ops.Cell(Control::ProjectList, 1, kSiteNameColumn), Gbk("技术交流"));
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
  // The program's folder is a file, so nothing can be written beside it.
  auto notAFolder = dir.path() / "program";
  WriteBytes(notAFolder, "x");
  MemoryWindow window;
  AppContext context(window);
  OnMainWindowCreated(context, notAFolder);
  EXPECT_EQ(window.GetText(Control::MainWindow), Gbk("Quillwatch (Discuz通用版) v1.0"));
  Text status = window.StatusText(kStatusMessagePart);
  EXPECT_EQ(status.rfind(SaveFailedText(), 0), 0u) << Utf8(status);
  EXPECT_GT(status.size(), SaveFailedText().size());
  EXPECT_EQ(window.RowCount(Control::ProjectList), 0);
}

TEST(Startup, FoundPostsComeBackAtTheNextStartAndASecondCopySaysItWorksInMemory) {
  TempDir dir;
  {
    MemoryWindow window;
    AppContext context(window);
    OnMainWindowCreated(context, dir.path());
    ASSERT_TRUE(context.posts.Persistent());
    context.posts.Add({{.project = "http://f/l",
                        .site = Gbk("论坛"),
                        .title = Gbk("旧帖"),
                        .address = "http://f/t1",
                        .time = "12-12 21:01:05"}});

    // A second copy of the program in the same folder meanwhile.
    MemoryWindow otherWindow;
    AppContext other(otherWindow);
    OnMainWindowCreated(other, dir.path());
    EXPECT_FALSE(other.posts.Persistent());
    EXPECT_NE(otherWindow.StatusText(kStatusMessagePart).find(Gbk("另一个程序")), Text::npos);
  }
  MemoryWindow window;
  AppContext context(window);
  OnMainWindowCreated(context, dir.path());
  EXPECT_EQ(window.StatusText(kStatusMessagePart), Gbk(" 配置读取完毕，网页数：0"));
  ASSERT_EQ(window.RowCount(Control::PostList), 1);
  EXPECT_EQ(window.Cell(Control::PostList, 0, kPostTitleColumn), Gbk("旧帖"));
  EXPECT_EQ(window.Cell(Control::PostList, 0, kPostTimeColumn), "12-12 21:01:05");
  EXPECT_TRUE(context.posts.Known("http://f/l", "http://f/t1"));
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
                     "isgbk=1\r\nregular=\x80(.*?)\xFE\x7F\r\n" +
                     Gbk("[2]\r\nwebname=技术交流\r\ncode=技术交流\r\n"
                         "url=http://tech.example.org/forum-7-1.html\r\ntitle=新帖") +
                     "\xB0\r\nlastT=3-9 14:5 7\r\ncatalog=1\r\nsort=2\r\nisagree=0\r\nisgbk=0\r\n"
                     "regular=(.*?)\r\n";
  const auto path = dir.path() / "wzconfig.inf";
  WriteBytes(path, file);

  AppWindow app;
  AppContext context(app.ops);
  context.settingsPath = path;
  LoadProjects(context);
  ASSERT_EQ(app.ops.RowCount(Control::ProjectList), 2);
  EXPECT_EQ(app.ops.Cell(Control::ProjectList, 0, kLastTitleColumn), "ab\x81\x30");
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

}  // namespace
}  // namespace qw
