#include "window/list_source.h"

namespace qw {

ListSource::~ListSource() {
  const std::vector<Watcher*> watchers = std::move(watchers_);
  for (Watcher* w : watchers) w->SourceGone();
}

bool ListSource::ShowsPageText(int column) const {
  const auto columns = Columns();
  return column >= 0 && column < ColumnCount() && columns[static_cast<size_t>(column)].pageText;
}

void ListSource::NotifyInserted(int first, int last) {
  if (first > last) return;
  for (Watcher* w : watchers_) w->RowsInserted(first, last);
}

void ListSource::NotifyRemoved(int first, int last) {
  if (first > last) return;
  for (Watcher* w : watchers_) w->RowsRemoved(first, last);
}

void ListSource::NotifyChanged(int first, int last) {
  if (first > last) return;
  for (Watcher* w : watchers_) w->RowsChanged(first, last);
}

void ListSource::NotifyReset() {
  for (Watcher* w : watchers_) w->Reset();
}

}  // namespace qw
