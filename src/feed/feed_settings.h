// Where and how feeds are served: keys of [配置] in the settings file, which older files simply
// lack, and the installation's secret token, kept in a file of its own beside the settings.
//
//   提供订阅=1            the desktop program serves feeds (quillwatchd always does)
//   订阅端口=8765         the port; 0 for any free one (its address changes at every start)
//   订阅监听地址=127.0.0.1  where to listen; anything but loopback is the user's explicit choice
//   订阅主机名=a.example,b  more Host names to answer (a reverse proxy's), comma-separated
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qw {

inline constexpr int kDefaultFeedPort = 8765;

struct FeedSettings {
  bool desktopServes = false;
  std::string listenAddress = "127.0.0.1";
  int port = kDefaultFeedPort;
  std::vector<std::string> hostNames;
};

FeedSettings ReadFeedSettings(const std::filesystem::path& settingsFile);

// The token in the folder's token file, made (32 hexadecimal digits from the system's random
// source, readable by the user alone) when there is none yet. "" with error set when it can be
// neither read nor made.
std::string FeedToken(const std::filesystem::path& folder, std::string* error);

// The served address up to and with the token's slash: "http://127.0.0.1:8765/TOKEN/".
std::string FeedBase(const FeedSettings& settings, int port, const std::string& token);

}  // namespace qw
