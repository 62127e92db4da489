#include "app/handlers.h"

#include "monitor/expression_test.h"
#include "monitor/run_control.h"
#include "projects/editor.h"
#include "projects/list_actions.h"
#include "text/codepage.h"

namespace qw {

void ShowPostHint(AppContext& app) {
  app.window.SetStatusText(kStatusMessagePart, Gbk(" 双击可打开帖子！  右键更多操作.."));
}

void ShowRuleMenu(AppContext& app) { app.window.PopupRuleMenu(); }

void OnRunButtonClicked(AppContext& app) {
  if (app.runControl) app.runControl->OnRunButtonClicked();
}

void NewProject(AppContext& app) { qw::NewProject(app.window); }
void EditProject(AppContext& app) { qw::EditProject(app.window); }
void DeleteProjectRow(AppContext& app) { qw::DeleteProjectRow(app.window, app.state); }
void OpenProjectPage(AppContext& app) { qw::OpenProjectPage(app.window); }
void OpenPost(AppContext& app) { qw::OpenPost(app.window); }
void OnChangeRule(AppContext& app) { qw::OnChangeRule(app.window); }
void SubmitProject(AppContext& app) { qw::SubmitProject(app.window, app.state, app.settingsPath); }
void TestExpression(AppContext& app) { RunExpressionTest(app.window, app.state, app.testRunning); }

}  // namespace qw
