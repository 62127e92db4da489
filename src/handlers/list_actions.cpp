#include "handlers/list_actions.h"

#include "text/codepage.h"

namespace qw {
namespace {

// The value a digit lookup gives: position in the table minus 1, so -2 for a non-digit and
// 0 for a position past the end (the empty text is found at position 1).
int DigitValue(const Text& text, int position) {
  Text digit = ToUpperCase(TextMid(text, position, 1));
  return FindText("0123456789ABCDEF", digit) - 1;
}

}  // namespace

void ShowPostHint(AppContext& app) {
  app.window.SetStatusText(kStatusMessagePart, Gbk(" 双击可打开帖子！  右键更多操作.."));
}

void ShowRuleMenu(AppContext& app) { app.window.PopupRuleMenu(); }

Text PercentDecode(const Text& text) {
  const int length = TextLength(text);
  Text result;
  for (int i = 1; i <= length; ++i) {
    char byte = text[static_cast<size_t>(i - 1)];
    if (byte != '%') {
      result += byte;
      continue;
    }
    int high = DigitValue(text, i + 1);
    int low = DigitValue(text, i + 2);
    i += 2;
    int value = ((high * 16 + low) % 256 + 256) % 256;
    if (value != 0) result += static_cast<char>(value);
  }
  return result;
}

void DeleteProjectRow(AppContext& app) {
  app.projects.Remove(app.window.SelectedRow(Control::ProjectList));
}

void OpenProjectPage(AppContext& app) {
  if (const Project* p = app.projects.At(app.window.SelectedRow(Control::ProjectList)))
    app.window.OpenAddress(p->url);
}

void OpenPost(AppContext& app) {
  const int row = app.window.SelectedRow(Control::PostList);
  if (row < 0 || row >= app.posts.ShownCount()) return;
  Text address = PercentDecode(app.posts.Shown()[static_cast<size_t>(row)].address);
  app.window.OpenAddress(ReplaceSubtext(address, "amp;"));
  app.posts.MarkRead(row);
}

void ShowPostMenu(AppContext& app) { app.window.PopupPostMenu(); }

void MarkPostRead(AppContext& app) {
  app.posts.MarkRead(app.window.SelectedRow(Control::PostList));
}

void MarkAllPostsRead(AppContext& app) { app.posts.MarkAllRead(); }

}  // namespace qw
