#include "handlers/forum_login.h"

#include "handlers/background.h"
#include "handlers/run_control.h"
#include "text/codepage.h"
#include "web/url.h"

namespace qw {
namespace {

// The stored project SaveToEdit names, 0 for a new one.
ProjectHandle EditorProject(AppContext& app, const Text& saveTo) {
  return CompareText(saveTo, "0") == 0 ? 0 : app.projects.HandleAt(TextToInt(saveTo) - 1);
}

std::optional<LoginTarget> Target(AppContext& app, LoginTarget target) {
  if (TrimBlanks(target.url).empty()) {
    app.window.SetStatusText(kStatusMessagePart, Gbk(" 登录论坛：请先填写采集地址"));
    return std::nullopt;
  }
  return target;
}

}  // namespace

Text SiteOf(const Text& address) { return ToLowerCase(AbsolutePostAddress("/", address)); }

Text CookieFor(const AppContext::SiteCookie& cookie, const Text& url) {
  return !cookie.cookie.empty() && cookie.site == SiteOf(url) ? cookie.cookie : Text();
}

ProjectHandle EditorSiteProject(AppContext& app, const EditorFields& editor) {
  const ProjectHandle project = EditorProject(app, editor.saveTo);
  const Project* stored = app.projects.At(app.projects.IndexOf(project));
  const bool sameSite = stored && SiteOf(stored->url) == SiteOf(editor.project.url);
  return sameSite ? project : 0;
}

std::optional<LoginTarget> EditorLoginTarget(AppContext& app) {
  const EditorFields editor = ReadEditor(app.window);
  return Target(app, {.siteName = editor.project.siteName,
                      .url = editor.project.url,
                      .pageIsGbk = editor.project.PageIsGbk(),
                      .project = EditorSiteProject(app, editor),
                      .fromEditor = true});
}

std::optional<LoginTarget> SelectedLoginTarget(AppContext& app) {
  const int row = app.window.SelectedRow(Control::ProjectList);
  const Project* p = app.projects.At(row);
  if (!p) {
    app.window.SetStatusText(kStatusMessagePart, Gbk(" 登录论坛：请先在论坛列表中选中一个项目"));
    return std::nullopt;
  }
  return Target(app, {.siteName = p->siteName,
                      .url = p->url,
                      .pageIsGbk = p->PageIsGbk(),
                      .project = app.projects.HandleAt(row),
                      .fromEditor = false});
}

Text LoginCancelledMessage() { return Gbk("已取消登录"); }

LoginOutcome LogIn(AppContext& app, const LoginTarget& target, const LoginCredentials& credentials,
                   int timeoutSeconds, std::stop_token cancel) {
  WindowOps& w = app.window;
  w.SetStatusText(kStatusMessagePart, Gbk(" 正在登录论坛…"));
  w.SetBusy(true);
  LoginOutcome out;
  RunInBackground(
      w,
      [&](std::stop_token stop) {
        out = LogInToForum(app.fetcher, target.url, target.pageIsGbk, credentials, stop,
                           timeoutSeconds);
      },
      cancel);
  w.SetBusy(false);
  if (app.runControl) app.runControl->NoteRequest(target.url);
  if (cancel.stop_requested()) {
    // Whatever came back before the cancel is dropped with it.
    out = {.kind = LoginOutcome::Kind::Network, .cookie = {}, .message = LoginCancelledMessage()};
    w.SetStatusText(kStatusMessagePart, Gbk(" ") + out.message);
    return out;
  }
  if (out.kind != LoginOutcome::Kind::LoggedIn) {
    w.SetStatusText(kStatusMessagePart, Gbk(" 登录论坛失败：") + out.message);
    return out;
  }
  const int index = app.projects.IndexOf(target.project);
  if (index >= 0) {
    Project p = *app.projects.At(index);
    p.cookie = out.cookie;
    app.projects.Replace(index, p);
  }
  if (target.fromEditor ||
      (index >= 0 && EditorProject(app, ReadEditor(w).saveTo) == target.project))
    app.editorCookie = {out.cookie, SiteOf(target.url)};
  const Text name = JoinTexts({Gbk("“"), target.siteName, Gbk("”")});
  w.SetStatusText(kStatusMessagePart,
                  index >= 0 ? JoinTexts({Gbk(" 登录成功：项目"), name,
                                          Gbk("已带上论坛的 Cookie，点“保存配置”写入配置文件")})
                             : JoinTexts({Gbk(" 登录成功：测试正则后点“提 交”，项目"), name,
                                          Gbk("连同 Cookie 一起保存")}));
  return out;
}

}  // namespace qw
