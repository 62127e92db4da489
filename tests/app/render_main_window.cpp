// Draws the main window off screen and saves it as a PNG: an empty start, or with a few
// sample rows in the lists and a chosen tab in front.
//   render_main_window OUT.png [tab]
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/main_window.h"
#include "app/qt_window.h"
#include "app/startup.h"
#include "app/widgets.h"
#include "handlers/app_context.h"
#include "text/codepage.h"

namespace {

void AddSampleRows(qw::AppContext& app) {
  using qw::Gbk;
  const char* const posts[][4] = {
      {"示例论坛", "新版本发布说明与更新日志", "5-1 10:32 7", "http://bbs.example.com/t-1.html"},
      {"示例论坛", "<b>标题里的标记照原样显示</b>", "", "http://bbs.example.com/t-2.html"},
      {"技术交流", "求助：如何设置自动刷新间隔？", "5-1 10:31 55", "http://tech.example.org/t-3"},
  };
  std::vector<qw::Post> found;
  for (const auto& p : posts)
    found.push_back({.site = Gbk(p[0]), .title = Gbk(p[1]), .address = p[3], .time = Gbk(p[2])});
  app.posts.Add(found);
  app.posts.MarkAllRead();
  const char* const projects[][4] = {
      {"示例论坛", "http://bbs.example.com/forum-2-1.html", "新版本发布说明与更新日志", "1"},
      {"技术交流", "http://tech.example.org/forum.php?mod=forumdisplay&fid=7",
       "求助：如何设置自动刷新间隔？", "0"},
  };
  for (const auto& p : projects) {
    qw::Project project;
    project.siteName = Gbk(p[0]);
    project.url = Gbk(p[1]);
    project.lastTitle = Gbk(p[2]);
    project.gbk = Gbk(p[3]);
    app.projects.Append(project);
  }
  qw::WindowOps& window = app.window;
  window.SetStatusText(qw::kStatusMessagePart, Gbk(" 配置读取完毕，网页数：2"));
  window.SetStatusText(qw::kStatusTimePart, "5-1 10:32 7");  // the last fetch
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [tab]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPointSize(9);
  QApplication::setFont(font);

  qw::MainWindow window;
  qw::QtWindow ops(window);
  qw::AppContext app(ops);
  if (argc > 2) {
    AddSampleRows(app);
    ops.SetCurrentTab(std::atoi(argv[2]));
  }
  window.show();
  QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
