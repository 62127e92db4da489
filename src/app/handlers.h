// What the program does when the user acts on the main window. Each handler runs on the
// window's thread.
#pragma once

#include <filesystem>

#include "monitor/monitor_state.h"
#include "window/window_ops.h"

namespace qw {

class RunControl;

// What the handlers share: the window, the monitoring variables and the settings file.
struct AppContext {
  WindowOps& window;
  MonitorState& state;
  std::filesystem::path settingsPath;
  RunControl* runControl = nullptr;  // RunButton does nothing without one
  bool testRunning = false;          // TestButton's test is under way
};

// PostList, single left click: how to use the list.
void ShowPostHint(AppContext& app);
// ProjectList, right click: the rule menu beside the cursor.
void ShowRuleMenu(AppContext& app);

// RunButton: start, pause and continue monitoring.
void OnRunButtonClicked(AppContext& app);
// RuleMenu items.
void NewProject(AppContext& app);
void EditProject(AppContext& app);
void DeleteProjectRow(AppContext& app);
void OpenProjectPage(AppContext& app);
// PostList double click.
void OpenPost(AppContext& app);
// The project editor.
void OnChangeRule(AppContext& app);
void SubmitProject(AppContext& app);
// TestButton: the editor's expression on its page.
void TestExpression(AppContext& app);

}  // namespace qw
