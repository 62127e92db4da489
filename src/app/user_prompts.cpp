#include "app/user_prompts.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/widget_text.h"
#include "handlers/list_actions.h"
#include "handlers/settings_actions.h"
#include "text/codepage.h"

namespace qw {

void DeleteProjectAfterAsking(AppContext& app, QWidget* parent) {
  const int row = app.window.SelectedRow(Control::ProjectList);
  const Project* project = app.projects.At(row);
  if (!project) return;
  const Text question =
      JoinTexts({Gbk("删除第 "), IntToText(row + 1), Gbk(" 个项目“"), project->siteName,
                 Gbk("”吗？删除后保存配置才会写入配置文件。")});
  QMessageBox box(QMessageBox::Question, ToQString(Gbk("删除项目")), ToQString(question),
                  QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(ToQString(Gbk("是(&Y)")), QMessageBox::YesRole);
  QPushButton* no = box.addButton(ToQString(Gbk("否(&N)")), QMessageBox::NoRole);
  box.setDefaultButton(no);  // Enter right after Delete keeps the project
  box.setEscapeButton(no);
  box.exec();
  if (box.clickedButton() == yes) DeleteProjectRow(app);
}

bool AgreeToClose(AppContext& app, QWidget* parent) {
  const bool projects = app.projects.HasUnsavedChanges(), interval = IntervalUnsaved(app);
  if (!projects && !interval) return true;
  const char* what = !interval ? "论坛列表" : projects ? "论坛列表和监控频率" : "监控频率";
  QMessageBox box(QMessageBox::Question, ToQString(Gbk("退出")),
                  ToQString(Gbk(std::string(what) + "有未保存的更改，退出前保存到配置文件吗？")),
                  QMessageBox::NoButton, parent);
  QPushButton* save = box.addButton(ToQString(Gbk("保存")), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(ToQString(Gbk("不保存")), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(ToQString(Gbk("取消")), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == discard) return true;
  if (box.clickedButton() != save) return false;
  SaveProjects(app);  // says in the status bar whether it worked
  return !app.projects.HasUnsavedChanges() && !IntervalUnsaved(app);
}

}  // namespace qw
