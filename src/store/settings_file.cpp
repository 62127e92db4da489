#include "store/settings_file.h"

#include <algorithm>

#include "store/ini_file.h"
#include "text/codepage.h"

namespace qw {
namespace {

const Text& ConfigSection() {
  static const Text text = Gbk("配置");
  return text;
}
const Text& NameKey() {
  static const Text text = Gbk("软件名");
  return text;
}
const Text& CountKey() {
  static const Text text = Gbk("项目数");
  return text;
}
const Text& IntervalKey() {
  static const Text text = Gbk("频率");
  return text;
}
const Text& AlertKey() {
  static const Text text = Gbk("提醒");
  return text;
}
const Text& PostAddressKey() {
  static const Text text = Gbk("POST地址");
  return text;
}

const Text& BalloonsTooKey() {
  static const Text text = Gbk("同时气泡提醒");
  return text;
}
const Text& KeepDaysKey() {
  static const Text text = Gbk("保留天数");
  return text;
}

// A project's keys in the order a save writes them; `code` is a second copy of the site name
// that nothing reads back. Keys older files lack are written once there is a value to keep, so
// that a project without one saves as it always did, and emptied when it is given up; or, for
// the keys whose empty value means what their absence means, taken out of the file.
struct Field {
  const char* key;
  Text Project::*member;
  bool loaded = true;
  bool whenSet = false;
  bool removedWhenEmpty = false;
};
const Field kFields[] = {
    {"webname", &Project::siteName},
    {"code", &Project::siteName, false},
    {"url", &Project::url},
    {"title", &Project::lastTitle},
    {"lastT", &Project::lastTime},
    {"catalog", &Project::catalog},
    {"sort", &Project::sort},
    {"isagree", &Project::agree},
    {"isgbk", &Project::gbk},
    {"regular", &Project::expression},
    {"cookie", &Project::cookie, true, true},
    {"id", &Project::id, true, true},
    {"interval", &Project::interval, true, true, true},
    {"firstpost", &Project::firstPost, true, true},
    {"\xb9\xd8\xd7\xa2\xb4\xca", &Project::watchWords, true, true, true},    // 关注词 (GBK)
    {"\xc5\xc5\xb3\xfd\xb4\xca", &Project::excludeWords, true, true, true},  // 排除词 (GBK)
};

Text FailureText(const std::string& reasonUtf8) { return SaveFailedText() + Gbk(reasonUtf8); }

}  // namespace

std::filesystem::path SettingsPath(const std::filesystem::path& programDirectory) {
  return programDirectory / "wzconfig.inf";
}

std::filesystem::path PostDatabasePath(const std::filesystem::path& programDirectory) {
  return programDirectory / "quillwatch-posts.db";
}

Text SaveFailedText() { return Gbk(" wzconfig.inf 配置文件保存失败！"); }

Text ReadFailedText() { return Gbk(" wzconfig.inf 配置文件读取失败："); }

Text SoftwareNameAtStart(const std::filesystem::path& file, const Text& fallback, Text* problem) {
  // One load for the look and the write, so that the file written is the file looked at.
  IniFile ini;
  std::string reason;
  if (!ini.Load(file, &reason)) {
    if (problem) *problem = ReadFailedText() + Gbk(reason);
    return {};
  }
  Text name = ini.Get(ConfigSection(), NameKey());
  // A file in another encoding would be rewritten in GBK by the write: no start may do that
  // unasked.
  if (!name.empty() || ini.Encoding() != FileEncoding::Gbk) return name;
  ini.Set(ConfigSection(), NameKey(), fallback);
  if (!ini.Save(file, &reason) && problem) *problem = FailureText(reason);
  return {};
}

Text ReadSetting(const std::filesystem::path& file, const Text& section, const Text& key) {
  IniFile ini;
  ini.Load(file);
  return ini.Get(section, key);
}

Text ReadUserAgent(const std::filesystem::path& file) {
  return TrimBlanks(ReadSetting(file, Gbk("配置"), Gbk("浏览器标识")));
}

Settings ReadSettingsFile(const std::filesystem::path& file) {
  IniFile ini;
  ini.Load(file);
  Settings settings;
  settings.encoding = ini.Encoding();
  settings.interval = ini.Get(ConfigSection(), IntervalKey());
  settings.alert = ini.Get(ConfigSection(), AlertKey());
  settings.postAddress = ini.Get(ConfigSection(), PostAddressKey());
  settings.balloonsToo = ini.Get(ConfigSection(), BalloonsTooKey());
  settings.keepDays = ini.Get(ConfigSection(), KeepDaysKey());
  settings.countWritten = std::max(TextToInt(ini.Get(ConfigSection(), CountKey())), 0);
  // The file's own sections, not every number up to the count: a damaged count may run to
  // billions. Only the plain spelling a save writes ("7", not "07") is the section of a number.
  std::vector<int> numbers;
  for (const Text& name : ini.SectionNames()) {
    const int number = TextToInt(name);
    if (number >= 1 && number <= settings.countWritten && IntToText(number) == name)
      numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  settings.sectionsFound = static_cast<int>(numbers.size());
  if (numbers.size() > static_cast<size_t>(kMaxProjectCount)) numbers.resize(kMaxProjectCount);
  for (int number : numbers) {
    const Text section = IntToText(number);
    Project& p = settings.projects.emplace_back();
    for (const Field& f : kFields)
      if (f.loaded) p.*f.member = ini.Get(section, f.key);
  }
  return settings;
}

bool WriteSettingsFile(const std::filesystem::path& file, const Settings& settings, Text* error) {
  const std::vector<Project>& projects = settings.projects;
  IniFile ini;
  std::string reason;
  // Saving over a file we could not read would throw away what it holds.
  if (!ini.Load(file, &reason)) {
    if (error) *error = FailureText("读取配置文件失败：" + reason);
    return false;
  }
  const int count = static_cast<int>(projects.size());
  ini.Set(ConfigSection(), CountKey(), IntToText(count));
  ini.Set(ConfigSection(), IntervalKey(), settings.interval);
  if (!settings.alert.empty()) ini.Set(ConfigSection(), AlertKey(), settings.alert);
  if (settings.postAddress) ini.Set(ConfigSection(), PostAddressKey(), *settings.postAddress);
  if (settings.balloonsToo) ini.Set(ConfigSection(), BalloonsTooKey(), *settings.balloonsToo);
  for (int i = 1; i <= count; ++i) {
    Text section = IntToText(i);
    const Project& p = projects[i - 1];
    for (const Field& f : kFields) {
      if (f.removedWhenEmpty && (p.*f.member).empty())
        ini.Remove(section, f.key);
      else if (!f.whenSet || !(p.*f.member).empty() || !ini.Get(section, f.key).empty())
        ini.Set(section, f.key, p.*f.member);
    }
  }
  if (!ini.Save(file, &reason)) {
    if (error) *error = FailureText(reason);
    return false;
  }
  return true;
}

}  // namespace qw
