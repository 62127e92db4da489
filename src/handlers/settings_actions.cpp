#include "handlers/settings_actions.h"

#include "store/settings_file.h"
#include "text/codepage.h"

namespace qw {

void LoadProjects(AppContext& app) {
  Settings settings = ReadSettingsFile(app.settingsPath);
  app.projects.ReplaceAll(std::move(settings.projects));
  app.projects.interval = settings.interval;
  app.window.SetText(Control::IntervalEdit, settings.interval);
  app.window.SetStatusText(kStatusMessagePart,
                           Gbk(" 配置读取完毕，网页数：") + IntToText(app.projects.Count()));
}

void SaveProjects(AppContext& app) {
  app.projects.interval = app.window.GetText(Control::IntervalEdit);
  Text error;
  if (!WriteSettingsFile(app.settingsPath, app.projects.Projects(), app.projects.interval,
                         &error)) {
    app.window.SetStatusText(kStatusMessagePart, error);
    return;
  }
  app.window.SetStatusText(kStatusMessagePart, Gbk(" wzconfig.inf 配置文件保存成功！  论坛数：") +
                                                   IntToText(app.projects.Count()));
}

}  // namespace qw
