#include "projects/list_actions.h"

#include "monitor/monitor_round.h"
#include "projects/settings.h"

namespace qw {
namespace {

// The value a digit lookup gives: position in the table minus 1, so -2 for a non-digit and
// 0 for a position past the end (the empty text is found at position 1).
int DigitValue(const Text& text, int position) {
  Text digit = ToUpperCase(TextMid(text, position, 1));
  return FindText("0123456789ABCDEF", digit) - 1;
}

}  // namespace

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

void DeleteProjectRow(WindowOps& window, MonitorState& state) {
  window.DeleteRow(Control::ProjectList, window.SelectedRow(Control::ProjectList));
  TimeStampText(state);
  // A round must not walk past the rows that are left.
  state.projectCount = window.RowCount(Control::ProjectList);
}

void OpenProjectPage(WindowOps& window) {
  int row = window.SelectedRow(Control::ProjectList);
  if (row < 0) return;
  window.OpenAddress(window.Cell(Control::ProjectList, row, kUrlColumn));
}

void OpenPost(WindowOps& window) {
  int row = window.SelectedRow(Control::PostList);
  if (row < 0) return;
  Text address = PercentDecode(window.Cell(Control::PostList, row, 2));
  window.OpenAddress(ReplaceSubtext(address, "amp;"));
}

}  // namespace qw
