#include "app/window_layout.h"

#include <QHeaderView>
#include <QTreeWidget>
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

constexpr int kSmallestFillWidth = 20;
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

ColumnFill::ColumnFill(QTreeWidget* list, std::vector<int> fillColumns)
    : list_(list), formWidth_(list->width()), fillColumns_(std::move(fillColumns)) {
  QHeaderView* header = list_->header();
  for (int c = 0; c < list_->columnCount(); ++c) formWidths_.push_back(header->sectionSize(c));
  for (int c : fillColumns_) base_.push_back(header->sectionSize(c));
  QObject::connect(header, &QHeaderView::sectionResized, list_,
                   [this](int column, int, int width) { UserResized(column, width); });
}

int ColumnFill::Share(size_t fillIndex) const {
  const int room = std::max(0, list_->width() - formWidth_);
  const int n = static_cast<int>(fillColumns_.size());
  return room / n + (static_cast<int>(fillIndex) < room % n ? 1 : 0);
}

void ColumnFill::Apply() {
  applying_ = true;
  for (size_t i = 0; i < fillColumns_.size(); ++i)
    list_->header()->resizeSection(fillColumns_[i],
                                   std::max(kSmallestFillWidth, base_[i] + Share(i)));
  applying_ = false;
}

void ColumnFill::UserResized(int column, int width) {
  if (applying_) return;
  auto it = std::find(fillColumns_.begin(), fillColumns_.end(), column);
  if (it == fillColumns_.end()) return;
  const size_t i = static_cast<size_t>(it - fillColumns_.begin());
  base_[i] = width - Share(i);
}

std::vector<int> ColumnFill::Widths() const {
  std::vector<int> widths;
  for (int c = 0; c < list_->columnCount(); ++c) widths.push_back(list_->header()->sectionSize(c));
  for (size_t i = 0; i < fillColumns_.size(); ++i)
    widths[static_cast<size_t>(fillColumns_[i])] = base_[i];
  return widths;
}

void ColumnFill::SetWidths(const std::vector<int>& widths) {
  if (widths.size() != formWidths_.size()) return;
  for (size_t c = 0; c < widths.size(); ++c) {
    if (formWidths_[c] == 0) continue;  // a column the form keeps hidden
    auto it = std::find(fillColumns_.begin(), fillColumns_.end(), static_cast<int>(c));
    if (it != fillColumns_.end()) {
      // Below 0 when the user narrowed it in a wider window.
      base_[static_cast<size_t>(it - fillColumns_.begin())] =
          std::clamp(widths[c], -kLargestColumnWidth, kLargestColumnWidth);
    } else {
      list_->header()->resizeSection(static_cast<int>(c),
                                     std::clamp(widths[c], 0, kLargestColumnWidth));
    }
  }
  Apply();
}

}  // namespace qw
