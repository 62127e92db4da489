// The project editor on the tab "操作": filling it from a project, storing what it holds,
// and which edits take back SubmitButton's permission.
#pragma once

#include "handlers/app_context.h"

namespace qw {

// What the editor's fields hold: the project as typed (its cookie, id and the keys the editor
// does not show left empty) and SaveToEdit, where SubmitButton stores it ("0" appends, n
// overwrites the n-th project).
struct EditorFields {
  Project project;
  Text saveTo;
};
// Reads every field in one trip to the window's thread.
EditorFields ReadEditor(WindowOps& window);

// Puts the project at position `row` (0-based; -1 or a missing one empties the editor) into
// the editor, shows the tab "操作" and asks for editing in the status bar.
void FillEditor(AppContext& app, int row);

// RuleMenu "新建项目": an empty editor, in front.
void NewProject(AppContext& app);
// RuleMenu "编辑项目": the selected project in the editor.
void EditProject(AppContext& app);

// SubmitButton: SaveToEdit "0" appends a project, with a new id, n overwrites the n-th,
// keeping its id and time. An empty 网站名称 is refused with a message; an address another
// project has already (see ComparableAddress) is stored only when the user answers 是.
// Then saves the settings file. An n that names no project changes nothing and says so in
// the status bar.
void SubmitProject(AppContext& app);

// The user edited the address or the expression: what was tested is no longer what would
// be stored, so SubmitButton waits for a new test.
void OnChangeRule(AppContext& app);

// What the status bar says when 网站名称 is empty, and the question asked before a second
// project at the address of the project in row (0-based).
Text EmptySiteNameMessage();
Text DuplicateAddressQuestion(int row, const Text& siteName);
// An address as two projects are compared: blanks around it dropped, its scheme and host in
// lower case, http:// in front of one typed without a scheme.
Text ComparableAddress(const Text& address);
// The first project other than the one at except whose address compares equal; -1 for none.
int ProjectAt(const AppContext& app, const Text& address, int except);

// What the status bar says when SaveToEdit names no existing project.
Text NoSuchProjectMessage(const Text& saveTo);
// What the status bar says when 采集地址 has a scheme other than http and https.
Text OtherSchemeMessage(const Text& address);

}  // namespace qw
