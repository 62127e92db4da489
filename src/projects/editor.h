// The project editor on the tab "操作": filling it from a ProjectList row, writing it back,
// and which edits take back SubmitButton's permission.
#pragma once

#include <filesystem>

#include "monitor/monitor_state.h"
#include "text/text.h"
#include "window/window_ops.h"

namespace qw {

// MainTabs' indexes the editor brings to the front.
inline constexpr int kProjectListTab = 2;
inline constexpr int kEditorTab = 3;

// Puts ProjectList row `row` (0-based; -1 or a missing row empties the editor) into the
// editor, shows the tab "操作" and asks for editing in the status bar.
void FillEditor(WindowOps& window, int row);

// RuleMenu "新建项目": an empty editor, the project list stays in front.
void NewProject(WindowOps& window);
// RuleMenu "编辑项目": the selected row in the editor.
void EditProject(WindowOps& window);

// SubmitButton: SaveToEdit "0" appends a row, n overwrites row n; column 4 is kept. Sets
// state.projectCount and saves the settings file. An n that names no row changes nothing
// and says so in the status bar.
void SubmitProject(WindowOps& window, MonitorState& state, const std::filesystem::path& file);

// The user edited the address or the expression: what was tested is no longer what would
// be stored, so SubmitButton waits for a new test.
void OnChangeRule(WindowOps& window);

// What the status bar says when SaveToEdit names no existing project.
Text NoSuchProjectMessage(const Text& saveTo);

}  // namespace qw
