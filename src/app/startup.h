// Start-up of the program once its main window exists.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "handlers/app_context.h"

class QApplication;
class QIcon;

namespace qw {

class MainWindow;
class Notifier;

// The main window's "created" event: sets the settings path beside the program, removes
// what saves cut short left beside it, writes the software name on the first start (see
// SoftwareNameAtStart for the files it leaves alone) or shows the stored one in the title,
// opens the found posts' database beside the program and loads the projects. A settings
// file that cannot be read, a name that cannot be written and a database that cannot be used
// are reported in StatusBar part 1.
void OnMainWindowCreated(AppContext& app, const std::filesystem::path& programDirectory);

// Closing the window hides it in the tray when the user chose so (see
// Notifier::HideInsteadOfClosing); otherwise it asks about unsaved project changes
// (AgreeToClose) and, once it may close, keeps its size, place, tab and column widths beside
// app's settings file.
void GuardClosing(MainWindow& window, AppContext& app, Notifier* notifier = nullptr);

// The program: builds the main window, runs start-up with the settings file in
// programDirectory, shows the window and handles its events until it is closed. Everything
// it made is released when it returns. `shown`, when given, is called once the window is
// shown, before its events are handled: where a measurement takes hold of the program.
// A folder that quillwatchd watches is not opened: a message box says so, and RunProgram
// returns 1 at once. A folder another copy of the program has open is not opened either:
// that copy brings its window forward, and RunProgram returns 0 at once.
int RunProgram(QApplication& application, const std::filesystem::path& programDirectory,
               const std::function<void(AppContext&)>& shown = {});
// What that message box says (UTF-8).
std::string FolderWatchedByDaemonText(const std::filesystem::path& folder);

// The program's own icon (a quill over a speech bubble), drawn at any size.
QIcon ProgramIcon();

// The 9-point type the form was drawn for; a CJK face where the system has a known one.
void UseFormFont(QApplication& application);

}  // namespace qw
