#include "app/handlers.h"

#include "monitor/extract_posts.h"
#include "monitor/run_control.h"
#include "text/codepage.h"

namespace qw {

void ShowPostHint(AppContext& app) {
  app.window.SetStatusText(kStatusMessagePart, Gbk(" 双击可打开帖子！  右键更多操作.."));
}

void ShowRuleMenu(AppContext& app) { app.window.PopupRuleMenu(); }

void OnRunButtonClicked(AppContext& app) {
  if (app.runControl) app.runControl->OnRunButtonClicked();
}

void NewProject(AppContext&) {}
void EditProject(AppContext&) {}
void DeleteProjectRow(AppContext&) {}
void OpenProjectPage(AppContext&) {}
void OpenPost(AppContext&) {}
void OnChangeRule(AppContext&) {}
void SubmitProject(AppContext&) {}
void TestExpression(AppContext& app) { ExtractPosts(kTestMode, 1, app.window, app.state); }

}  // namespace qw
