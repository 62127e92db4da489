#include "app/window_layout.h"

#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <string_view>

namespace qw {
namespace {

enum Edge : unsigned { kMoveRight = 1, kMoveDown = 2, kGrowRight = 4, kGrowDown = 8 };
constexpr unsigned kGrow = kGrowRight | kGrowDown;

// Controls not named here keep their place: the editor's groups stay as drawn, the views
// beside and around them take the room.
constexpr struct {
  const char* name;
  unsigned edges;
} kAnchors[] = {
    {"MainTabs", kGrow},
    {"StatusBar", kMoveDown | kGrowRight},
    // The row above the tabs stays at the right edge, where it is on the form.
    {"标签1", kMoveRight},
    {"IntervalEdit", kMoveRight},
    {"RunButton", kMoveRight},
    {"LoadConfigButton", kMoveRight},
    {"SaveConfigButton", kMoveRight},
    {"WelcomeView", kGrow},
    {"PostList", kGrow},
    {"ProjectList", kGrow},
    {"FavouritesList", kGrow},
    {"PageTextView", kGrow},
};

constexpr int kLargestColumnWidth = 4000;

}  // namespace

void FormAnchors::Attach(QWidget* window, QSize formSize) {
  window_ = window;
  formSize_ = formSize;
  anchored_.clear();
  for (const auto& a : kAnchors) {
    for (QWidget* w : window->findChildren<QWidget*>(QString::fromUtf8(a.name)))
      anchored_.push_back({w, w->geometry(), a.edges});
  }
}

void FormAnchors::Apply() const {
  if (!window_) return;
  const int dx = std::max(0, window_->width() - formSize_.width());
  const int dy = std::max(0, window_->height() - formSize_.height());
  for (const Anchored& a : anchored_) {
    QRect r = a.formGeometry;
    if (a.edges & kMoveRight) r.translate(dx, 0);
    if (a.edges & kMoveDown) r.translate(0, dy);
    if (a.edges & kGrowRight) r.setWidth(r.width() + dx);
    if (a.edges & kGrowDown) r.setHeight(r.height() + dy);
    a.widget->setGeometry(r);
  }
}

ColumnFill::ColumnFill(QTreeView* list, std::vector<int> fillColumns)
    : list_(list), fillColumns_(std::move(fillColumns)) {
  QHeaderView* header = list_->header();
  for (int c = 0; c < list_->header()->count(); ++c) formWidths_.push_back(header->sectionSize(c));
  // The header itself keeps them filling: at every resize of the list, when a vertical scroll
  // bar comes or goes, and when another column is dragged.
  for (int c : fillColumns_) header->setSectionResizeMode(c, QHeaderView::Stretch);
}

bool ColumnFill::Fills(int column) const {
  return std::find(fillColumns_.begin(), fillColumns_.end(), column) != fillColumns_.end();
}

std::vector<int> ColumnFill::Widths() const {
  std::vector<int> widths;
  for (int c = 0; c < list_->header()->count(); ++c)
    widths.push_back(Fills(c) ? formWidths_[static_cast<size_t>(c)]
                              : list_->header()->sectionSize(c));
  return widths;
}

void ColumnFill::SetWidths(const std::vector<int>& widths) {
  if (widths.size() != formWidths_.size()) return;
  for (size_t c = 0; c < widths.size(); ++c) {
    const int column = static_cast<int>(c);
    if (formWidths_[c] == 0 || Fills(column)) continue;
    list_->header()->resizeSection(column, std::clamp(widths[c], 0, kLargestColumnWidth));
  }
}

}  // namespace qw
