#include "handlers/editor.h"

#include <algorithm>

#include "handlers/forum_login.h"
#include "handlers/settings_actions.h"
#include "text/codepage.h"
#include "web/url.h"

namespace qw {

void FillEditor(AppContext& app, int row) {
  WindowOps& w = app.window;
  const Project* found = app.projects.At(row);
  const Project p = found ? *found : Project{};
  w.SetText(Control::SiteNameEdit, p.siteName);
  w.SetText(Control::ListUrlEdit, p.url);
  w.SetText(Control::LastPostEdit, p.lastTitle);
  w.SetText(Control::CatalogEdit, p.catalog);
  w.SetText(Control::SortEdit, p.sort);
  w.SetText(Control::AgreeEdit, p.agree);
  w.SetTicked(Control::GbkCheck, CompareText(p.gbk, "1") == 0);
  w.SetText(Control::SaveToEdit, found ? IntToText(row + 1) : Text("0"));
  w.SetText(Control::RegexCombo, p.expression);
  w.SetText(Control::ProjectIntervalEdit, p.interval);
  w.SetText(Control::WatchWordsEdit, p.watchWords);
  w.SetText(Control::ExcludeWordsEdit, p.excludeWords);
  app.editorCookie = {p.cookie, SiteOf(p.url)};
  w.SetCurrentTab(kEditorTab);
  w.SetStatusText(kStatusMessagePart, Gbk(" 请编辑配置"));
}

EditorFields ReadEditor(WindowOps& w) {
  EditorFields fields;
  Project& p = fields.project;
  w.RunOnWindowThread([&] {
    p.siteName = w.GetText(Control::SiteNameEdit);
    p.url = w.GetText(Control::ListUrlEdit);
    p.lastTitle = w.GetText(Control::LastPostEdit);
    p.catalog = w.GetText(Control::CatalogEdit);
    p.sort = w.GetText(Control::SortEdit);
    p.agree = w.GetText(Control::AgreeEdit);
    p.gbk = Text(w.IsTicked(Control::GbkCheck) ? "1" : "0");
    p.expression = w.GetText(Control::RegexCombo);
    p.interval = w.GetText(Control::ProjectIntervalEdit);
    p.watchWords = w.GetText(Control::WatchWordsEdit);
    p.excludeWords = w.GetText(Control::ExcludeWordsEdit);
    fields.saveTo = w.GetText(Control::SaveToEdit);
  });
  return fields;
}

void NewProject(AppContext& app) { FillEditor(app, -1); }

void EditProject(AppContext& app) { FillEditor(app, app.window.SelectedRow(Control::ProjectList)); }

Text NoSuchProjectMessage(const Text& saveTo) {
  return JoinTexts({Gbk(" 没有第 "), saveTo, Gbk(" 个项目，列表未更改")});
}

Text OtherSchemeMessage(const Text& address) {
  return JoinTexts({Gbk(" 采集地址只能以 http:// 或 https:// 开头："), address});
}

Text EmptySiteNameMessage() { return Gbk(" 网站名称不能为空"); }

Text DuplicateAddressQuestion(int row, const Text& siteName) {
  return JoinTexts({Gbk("这个采集地址已经是第 "), IntToText(row + 1), Gbk(" 个项目“"), siteName,
                    Gbk("”，同一个版块的新帖会报两次。还要再添加一个吗？")});
}

Text ComparableAddress(const Text& address) {
  // Blanks and line breaks around it are no part of it (the address box has several lines).
  const size_t first = address.find_first_not_of(" \t\r\n");
  Text text = first == Text::npos
                  ? Text()
                  : address.substr(first, address.find_last_not_of(" \t\r\n") - first + 1);
  // The scheme and host ignore letter case; the path and query do not.
  const size_t scheme = text.find("://");
  const size_t hostStart = scheme == Text::npos ? 0 : scheme + 3;
  const size_t hostEnd = text.find_first_of("/?#", hostStart);
  const Text head = ToLowerCase(std::string_view(text).substr(0, hostEnd));
  text.replace(0, std::min(hostEnd, text.size()), head);
  // An address typed without a scheme is fetched as http.
  if (scheme == Text::npos) text.insert(0, "http://");
  return text;
}

int ProjectAt(const AppContext& app, const Text& address, int except) {
  const Text wanted = ComparableAddress(address);
  for (int i = 0; i < app.projects.Count(); ++i)
    if (i != except && ComparableAddress(app.projects.At(i)->url) == wanted) return i;
  return -1;
}

void SubmitProject(AppContext& app) {
  WindowOps& w = app.window;
  auto [p, saveTo] = ReadEditor(w);
  if (HasOtherScheme(p.url)) {
    w.SetStatusText(kStatusMessagePart, OtherSchemeMessage(p.url));
    return;
  }
  const bool append = CompareText(saveTo, "0") == 0;
  const int row = append ? app.projects.Count() : TextToInt(saveTo) - 1;
  // Writing a missing project would do nothing, and reporting success then would mislead.
  if (!append && !app.projects.At(row)) {
    w.SetStatusText(kStatusMessagePart, NoSuchProjectMessage(saveTo));
    return;
  }
  // PostList names every post's forum by it: a nameless project would post nameless rows.
  if (TrimBlanks(p.siteName).empty()) {
    w.SetStatusText(kStatusMessagePart, EmptySiteNameMessage());
    return;
  }
  // A second project at an address watched already reports every thread twice: only on 是.
  if (const int same = ProjectAt(app, p.url, append ? -1 : row);
      same >= 0 &&
      !w.Ask(DuplicateAddressQuestion(same, app.projects.At(same)->siteName), Gbk("提 交"))) {
    w.SetStatusText(kStatusMessagePart, Gbk(" 没有提交：这个地址已经是一个项目"));
    return;
  }
  // A project moved to another site leaves its forum's cookies behind.
  p.cookie = CookieFor(app.editorCookie, p.url);
  if (append) {
    // Given a new id: a new project has found nothing yet, whatever its address.
    app.projects.Append(p);
  } else {
    // The same project, at whatever address: what it has found stays known.
    p.id = app.projects.At(row)->id;
    p.lastTime = app.projects.At(row)->lastTime;
    // Keys of the file alone, which the editor does not show.
    p.firstPost = app.projects.At(row)->firstPost;
    app.projects.Replace(row, p);
  }
  w.SetStatusText(kStatusMessagePart,
                  Gbk(" 网页列表更新成功！总数：") + IntToText(app.projects.Count()));
  SaveProjects(app);
}

void OnChangeRule(AppContext& app) { app.window.SetDisabled(Control::SubmitButton, true); }

}  // namespace qw
