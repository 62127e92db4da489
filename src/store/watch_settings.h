// What the user set for the watching on the window: the interval, how new posts are announced
// and where POST到网站 sends them. The core keeps them; the window only shows them and tells
// of the user's edits. Saved in [配置] of the settings file.
#pragma once

#include "text/text.h"

namespace qw {

// How new posts are announced, as the radio buttons of 提醒方式 show it; the value is what
// "提醒" of the settings file holds.
enum class AlertMode { None = 0, Balloon = 1, Post = 2 };

// IntervalEdit's text until the settings are loaded (ASCII, the same in GBK).
inline constexpr const char* kInitialIntervalText = "280";

// Found posts are kept this many days unless the settings file says otherwise.
inline constexpr int kDefaultKeepDays = 365;

struct WatchSettings {
  // IntervalEdit's text as typed, read as a number only when monitoring starts (and saved as
  // it is); before any load, the text the window starts with.
  Text interval = kInitialIntervalText;
  AlertMode alert = AlertMode::Balloon;  // a settings file without "提醒" means balloons
  Text postAddress;                      // PostUrlEdit's text as typed
  // With POST到网站 chosen, balloons as well ("同时气泡提醒=1"; "提醒=2" alone keeps meaning
  // POST without balloons).
  bool balloonsToo = false;
  // Days found posts are kept ("保留天数"; 0 keeps them for ever). Read from the file only.
  int keepDays = kDefaultKeepDays;
  // The interval as the settings file last held it, so that closing can tell an interval
  // typed and not saved.
  Text savedInterval = kInitialIntervalText;
};

// What each announcement reaches: the tray's balloon and the POST address.
inline bool BalloonsWanted(const WatchSettings& watch) {
  return watch.alert == AlertMode::Balloon || (watch.alert == AlertMode::Post && watch.balloonsToo);
}

}  // namespace qw
