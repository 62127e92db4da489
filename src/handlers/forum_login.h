// 登录论坛…: which project a login is for, running it without freezing the window, and
// keeping the cookies it brings in the project.
#pragma once

#include <optional>

#include "discuz/discuz_login.h"
#include "handlers/app_context.h"
#include "handlers/editor.h"

namespace qw {

struct LoginTarget {
  Text siteName;
  Text url;  // the project's list address
  bool pageIsGbk = true;
  ProjectHandle project = 0;  // the stored project that gets the cookies; 0: none yet
  bool fromEditor = false;    // the editor's project: its cookies go with the next submit too
};

// The scheme, host and port of an address, "http://host:port/": what a forum's cookies are for.
Text SiteOf(const Text& address);
// The cookies when url is on their site, else none: a forum's login never goes to another.
Text CookieFor(const AppContext::SiteCookie& cookie, const Text& url);

// The stored project the editor's SaveToEdit names when it is on the site of the editor's
// address; 0 when there is none.
ProjectHandle EditorSiteProject(AppContext& app, const EditorFields& editor);

// The project in the editor (its address and gbk tick; the stored project SaveToEdit names,
// when it is on the same site),
// or the project selected in 论坛列表. Nothing, with the reason in the status bar, when there
// is no address to log in to.
std::optional<LoginTarget> EditorLoginTarget(AppContext& app);
std::optional<LoginTarget> SelectedLoginTarget(AppContext& app);

// Logs in on a worker while the window handles its events. A login that worked puts the
// cookies into the target's project (through the store, so the list and the next save carry
// them) and into the editor when it shows that project; the status bar says how it went.
// The settings file changes with the next 保存配置, as with every edit. The cursor is busy
// meanwhile. A stop requested of cancel (取消, on the window's thread) ends the login at once:
// nothing of it is kept, and the status bar and the outcome's message say it was cancelled.
LoginOutcome LogIn(AppContext& app, const LoginTarget& target, const LoginCredentials& credentials,
                   int timeoutSeconds = kLoginTimeoutSeconds, std::stop_token cancel = {});

// The outcome's message of a cancelled login.
Text LoginCancelledMessage();

}  // namespace qw
