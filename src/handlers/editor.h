// The project editor on the tab "操作": filling it from a project, storing what it holds,
// and which edits take back SubmitButton's permission.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// Puts the project at position `row` (0-based; -1 or a missing one empties the editor) into
// the editor, shows the tab "操作" and asks for editing in the status bar.
void FillEditor(AppContext& app, int row);

// RuleMenu "新建项目": an empty editor, in front.
void NewProject(AppContext& app);
// RuleMenu "编辑项目": the selected project in the editor.
void EditProject(AppContext& app);

// SubmitButton: SaveToEdit "0" appends a project, with a new id, n overwrites the n-th,
// keeping its id and time.
// Then saves the settings file. An n that names no project changes nothing and says so in
// the status bar.
void SubmitProject(AppContext& app);

// The user edited the address or the expression: what was tested is no longer what would
// be stored, so SubmitButton waits for a new test.
void OnChangeRule(AppContext& app);

// What the status bar says when SaveToEdit names no existing project.
Text NoSuchProjectMessage(const Text& saveTo);
// What the status bar says when 采集地址 has a scheme other than http and https.
Text OtherSchemeMessage(const Text& address);

}  // namespace qw
