// The window as the user left it: its size and place (and whether it was maximised), the tab
// in front and the lists' column widths, kept in a file of its own beside the settings file.
// The settings file itself is never touched for it.
#pragma once

#include <filesystem>

namespace qw {

class MainWindow;

// quillwatch-window.ini in the settings file's folder.
std::filesystem::path WindowStatePath(const std::filesystem::path& settingsPath);

// Writes the file; a file that cannot be written is left as it was.
void SaveWindowState(const MainWindow& window, const std::filesystem::path& file);
// Restores what the file holds into a window not yet shown. A missing file, and a value
// missing or damaged in it, leave that part as the form has it; a place off every screen is
// pulled back onto one.
void RestoreWindowState(MainWindow& window, const std::filesystem::path& file);

// What the tray does, kept in the same file under keys of their own that the two calls above
// leave alone: whether closing the window hides it in the tray (the user's choice; off in a
// file without it) and whether the user was once told where a hidden window went.
struct TrayChoices {
  bool closeToTray = false;
  bool toldOfTray = false;
};
TrayChoices ReadTrayChoices(const std::filesystem::path& file);
void SaveTrayChoices(const std::filesystem::path& file, const TrayChoices& choices);

}  // namespace qw
