#include "feed/feed_settings.h"

#include "platform/platform.h"
#include "store/project.h"
#include "store/settings_file.h"
#include "text/codepage.h"
#include "text/text.h"

namespace qw {
namespace {

constexpr const char* kTokenFileName = "quillwatch-feed-token";

std::string Setting(const std::filesystem::path& file, const char* key) {
  return std::string(ReadSetting(file, Gbk("配置"), Gbk(key)));
}

std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t"));
  text.erase(text.find_last_not_of(" \t") + 1);
  return text;
}

bool IsToken(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

FeedSettings ReadFeedSettings(const std::filesystem::path& settingsFile) {
  FeedSettings settings;
  settings.desktopServes = Trimmed(Setting(settingsFile, "提供订阅")) == "1";
  const std::string port = Trimmed(Setting(settingsFile, "订阅端口"));
  if (const int number = TextToInt(port); !port.empty() && number >= 0 && number < 65536)
    settings.port = number;
  const std::string listen = Trimmed(Setting(settingsFile, "订阅监听地址"));
  if (!listen.empty()) settings.listenAddress = listen;
  std::string names = Setting(settingsFile, "订阅主机名");
  for (size_t at = 0; at <= names.size();) {
    size_t end = names.find(',', at);
    if (end == std::string::npos) end = names.size();
    const std::string name = Trimmed(names.substr(at, end - at));
    if (!name.empty()) settings.hostNames.push_back(name);
    at = end + 1;
  }
  return settings;
}

std::string FeedToken(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path file = folder / kTokenFileName;
  std::string bytes, reason;
  const platform::ReadOutcome read = platform::ReadRegularFile(file, 1024, &bytes, &reason);
  if (read == platform::ReadOutcome::Read && IsToken(Trimmed(bytes.substr(0, bytes.find('\n')))))
    return Trimmed(bytes.substr(0, bytes.find('\n')));
  if (read == platform::ReadOutcome::Refused) {
    *error = file.string() + ": " + reason;
    return {};
  }
  const std::string token = std::string(NewProjectId()) + std::string(NewProjectId());
  if (!platform::SaveFileContents(file, token + "\n", &reason)) {
    *error = file.string() + ": " + reason;
    return {};
  }
  std::error_code ignored;
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
      std::filesystem::perm_options::replace, ignored);
  return token;
}

std::string FeedBase(const FeedSettings& settings, int port, const std::string& token) {
  std::string host = settings.listenAddress;
  if (host == "0.0.0.0" || host == "::" || host.empty()) host = "127.0.0.1";
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(port) + "/" + token + "/";
}

}  // namespace qw
