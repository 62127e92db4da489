// The settings file wzconfig.inf: the software name, the interval and the projects, in GBK
// and the INI layout. The file changes only when the program saves.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "store/project.h"
#include "text/codepage.h"
#include "text/text.h"

namespace qw {

// The settings file beside the program.
std::filesystem::path SettingsPath(const std::filesystem::path& programDirectory);
// The found posts' database beside the program.
std::filesystem::path PostDatabasePath(const std::filesystem::path& programDirectory);

// One value of the settings file, read as the Windows private-profile functions read it:
// empty when the file, section or key is missing (see IniFile::Get for the other rules).
Text ReadSetting(const std::filesystem::path& file, const Text& section, const Text& key);

// "浏览器标识" of [配置]: the User-Agent the program's requests send in place of the default
// (FetcherOptions::userAgent), for a forum that wants another; "" when the file lacks it.
Text ReadUserAgent(const std::filesystem::path& file);

// " wzconfig.inf 配置文件保存失败！", which begins every failed-save message.
Text SaveFailedText();
// " wzconfig.inf 配置文件读取失败：", which begins the message of a file that cannot be read.
Text ReadFailedText();

// Start-up's look at the software name "软件名" of [配置]. When the file lacks it, `fallback`
// is written in, but only into a missing file or one read as GBK: a file that could not be
// read, or one in another encoding, waits for a save the user asks for. Returns the stored
// name, empty when the file lacks it; `problem` is set to the whole status-bar text when the
// file could not be read or the name could not be written.
Text SoftwareNameAtStart(const std::filesystem::path& file, const Text& fallback, Text* problem);

// At most this many projects are loaded: a damaged file must not exhaust memory.
inline constexpr int kMaxProjectCount = 10000;

struct Settings {
  std::vector<Project> projects;
  Text interval;  // "频率", as written
  Text alert;     // "提醒": "0" none, "1" balloons, "2" POST; "" when the file has no such key
  // "POST地址", where POST到网站 sends new posts. Read: the value, "" when the file lacks it.
  // Written only when set, so a file that never had the key keeps going without it.
  std::optional<Text> postAddress{};
  // "同时气泡提醒": "1" balloons as well as POST到网站. Read: "" when the file lacks it. Written
  // only when set, as postAddress.
  std::optional<Text> balloonsToo{};
  // "保留天数" as written, "" when the file lacks it; never written (the user sets it in the file).
  Text keepDays{};
  // How the file read was written; a save writes GBK whatever this says.
  FileEncoding encoding = FileEncoding::Gbk;
  // "项目数" as written (0 for none or less than none), and how many of the sections it
  // counts the file holds; projects are the first kMaxProjectCount of those.
  int countWritten = 0;
  int sectionsFound = 0;
};

// The projects of the sections 1 to "项目数" that the file holds, in the order of their
// numbers, and the interval. A missing section makes no project: a save would write it out
// empty. An unreadable file reads as a missing one, as the private-profile functions do.
Settings ReadSettingsFile(const std::filesystem::path& file);

// Writes "项目数", "频率" and one section per project, numbered by position, in one
// replacement of the file; sections above the count and everything else stay. Returns false
// with error set to the whole status-bar text when the file could not be read or written;
// the file is then unchanged.
// An empty settings.alert leaves the key "提醒" as the file has it (or without it), and so does
// a settings.postAddress without a value the key "POST地址".
bool WriteSettingsFile(const std::filesystem::path& file, const Settings& settings, Text* error);

}  // namespace qw
