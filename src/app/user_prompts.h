// The questions the program asks before it throws the user's work away.
#pragma once

#include "handlers/app_context.h"

class QWidget;

namespace qw {

// Delete on ProjectList or the rule menu's 删除行: asks whether to delete the selected project
// and deletes it on 是. Without a selected project nothing is asked.
void DeleteProjectAfterAsking(AppContext& app, QWidget* parent);

// Whether the window may close. With unsaved project changes, or an interval typed in
// 监控频率 that the settings file does not hold, it asks 保存 / 不保存 / 取消:
// 保存 saves and lets the window close only if the save succeeded, 不保存 lets it close, 取消
// keeps it open. Without such changes nothing is asked.
bool AgreeToClose(AppContext& app, QWidget* parent);

}  // namespace qw
