// What the user set for the watching on the window: the interval, how new posts are announced
// and where POST到网站 sends them. The core keeps them; the window only shows them and tells
// of the user's edits. Saved in [配置] of the settings file.
#pragma once

#include "text/text.h"
#include "window/initial_state.h"

namespace qw {

// How new posts are announced, as the radio buttons of 提醒方式 show it; the value is what
// "提醒" of the settings file holds.
enum class AlertMode { None = 0, Balloon = 1, Post = 2 };

struct WatchSettings {
  // IntervalEdit's text as typed, read as a number only when monitoring starts (and saved as
  // it is); before any load, the text the window starts with.
  Text interval = kInitialIntervalText;
  AlertMode alert = AlertMode::Balloon;  // a settings file without "提醒" means balloons
  Text postAddress;                      // PostUrlEdit's text as typed
};

}  // namespace qw
