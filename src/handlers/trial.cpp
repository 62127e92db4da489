#include "handlers/trial.h"

#include "handlers/background.h"
#include "handlers/editor.h"
#include "handlers/forum_login.h"
#include "handlers/run_control.h"
#include "lists/trouble_text.h"
#include "monitor/extract_posts.h"
#include "text/codepage.h"
#include "web/url.h"
#include "window/initial_state.h"

namespace qw {
namespace {

// The titles found, last to first, one per line.
Text TitlesText(const PageWork& work) {
  Text titles;
  for (auto p = work.posts.rbegin(); p != work.posts.rend(); ++p) {
    titles += p->title;
    titles += "\r\n";
  }
  return titles;
}

void ShowTrial(WindowOps& window, const PageWork& work, const Text& titles, const Text& trouble) {
  window.SetText(Control::PageTextView, work.pageView);
  const int n = static_cast<int>(work.posts.size());
  // A page that could not be had is named as such, never shown as a page without posts; a
  // whole page without a match says why there is nothing.
  const bool failed = !work.fetched || work.needsLogin;
  const Text box = failed ? Gbk("取回页面失败：") + trouble : n == 0 ? trouble : titles;
  // Said before the box opens: the bar holds nothing older while the box is up.
  window.SetStatusText(kStatusMessagePart, failed ? Gbk(" 测试失败：") + trouble
                                           : n == 0
                                               ? Gbk("测试完成！") + trouble
                                               : Gbk("测试完成！") + work.problem +
                                                     CharsetOverrideNote(work.charsetOverride));
  window.MessageBox(box, JoinTexts({Gbk("共 "), IntToText(n), Gbk(" 条记录")}));
  if (n >= 1) window.SetDisabled(Control::SubmitButton, false);
}

}  // namespace

Text NoExpressionMessage() { return Gbk(" 请先选择或填写正则表达式，再测试"); }
Text TrialCancelCaption() { return Gbk("取 消"); }
Text TrialRunningMessage() { return Gbk(" 正在读取页面…（按“取 消”停止）"); }
Text TrialCancelledMessage() { return Gbk(" 已取消测试"); }

void RunTrial(AppContext& app) {
  if (app.trialRunning) {
    app.trialCancel.request_stop();
    return;
  }
  WindowOps& window = app.window;
  const EditorFields fields = ReadEditor(window);
  const Project& typed = fields.project;
  if (HasOtherScheme(typed.url)) {
    window.SetStatusText(kStatusMessagePart, OtherSchemeMessage(typed.url));
    return;
  }
  if (TrimSpacesAndTabs(typed.expression).empty()) {
    window.SetStatusText(kStatusMessagePart, NoExpressionMessage());
    return;
  }
  app.trialRunning = true;
  // The trial needs the page's address, its code page and the expression, nothing else typed.
  Project editor;
  editor.url = typed.url;
  editor.gbk = typed.gbk;
  editor.expression = typed.expression;

  editor.cookie = CookieFor(app.editorCookie, editor.url);
  // The forum's answers to the trial go into the jar of the project it tries out.
  if (const Project* stored = app.projects.At(app.projects.IndexOf(EditorSiteProject(app, fields))))
    editor.id = stored->id;

  app.trialCancel = std::stop_source();
  window.SetText(Control::TestButton, TrialCancelCaption());
  window.SetStatusText(kStatusMessagePart, TrialRunningMessage());
  window.SetBusy(true);
  bool working = true;
  auto done = [&] {
    if (!working) return;
    working = false;
    window.SetBusy(false);
    window.SetText(Control::TestButton, InitialText(Control::TestButton));
  };
  RunInBackground(
      window,
      [&](std::stop_token stop) {
        const PageWork work = FetchFirstListPage(app.fetcher, PageUse::Trial, editor, stop);
        // Long texts are put together here rather than on the window's thread.
        const Text titles = TitlesText(work);
        const Text trouble = TroubleText(PageProblem(work, editor));
        window.RunUnlessStopped(stop, [&] {
          done();
          ShowTrial(window, work, titles, trouble);
        });
      },
      app.trialCancel.get_token());
  const bool cancelled = working && app.trialCancel.stop_requested();
  done();
  if (cancelled) window.SetStatusText(kStatusMessagePart, TrialCancelledMessage());
  app.trialRunning = false;
  // The trial went to the forum at once; monitoring's next request there keeps its distance.
  if (app.runControl) app.runControl->NoteRequest(editor.url);
}

}  // namespace qw
