#include "app/list_model.h"

#include <QApplication>
#include <QBrush>
#include <QCollator>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include "app/widget_text.h"

namespace qw {

ListModel::ListModel(std::span<const ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(columns),
      problemIcon_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {}

ListModel::~ListModel() {
  if (source_) source_->RemoveWatcher(this);
}

void ListModel::SetSource(ListSource* source) {
  beginResetModel();
  if (source_) source_->RemoveWatcher(this);
  source_ = source;
  rows_ = source_ ? source_->RowCount() : 0;
  if (source_) source_->AddWatcher(this);
  endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!source_ || !index.isValid() || index.row() >= rows_) return {};
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case kSortRole: {
      const Text text = source_->Cell(row, column);
      QString shown = source_->ShowsPageText(column) ? PageTextToQString(text) : ToQString(text);
      if (role == Qt::DisplayRole && columns_[static_cast<size_t>(column)].starMark &&
          source_->State(row).starred)
        shown.prepend(QString::fromUtf8("★ "));
      return shown;
    }
    case kDetailRole: return column == 0 ? QString::fromStdString(source_->Detail(row)) : QString();
    case Qt::FontRole: {
      if (!source_->State(row).bold) return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::ForegroundRole: {
      // A watched word's post stands out in colour, read or not (bold says unread).
      if (!source_->State(row).watched) return {};
      return QBrush(QColor(0xC0, 0x39, 0x00));
    }
    case Qt::DecorationRole: {
      const bool marks = columns_[static_cast<size_t>(column)].problemMark;
      if (!marks || source_->State(row).problem.empty()) return {};
      return problemIcon_;
    }
    case Qt::ToolTipRole: {
      const Text problem = source_->State(row).problem;
      if (problem.empty()) return {};
      return ToQString(problem);
    }
    default: return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(columns_.size()))
    return {};
  return QString::fromUtf8(columns_[static_cast<size_t>(section)].headerUtf8);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ListModel::RowsInserted(int first, int last) {
  beginInsertRows({}, first, last);
  rows_ += last - first + 1;
  endInsertRows();
}

void ListModel::RowsRemoved(int first, int last) {
  beginRemoveRows({}, first, last);
  rows_ -= last - first + 1;
  endRemoveRows();
}

void ListModel::RowsChanged(int first, int last) {
  emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void ListModel::Reset() {
  beginResetModel();
  rows_ = source_ ? source_->RowCount() : 0;
  endResetModel();
}

void ListModel::SourceGone() {
  beginResetModel();
  source_ = nullptr;
  rows_ = 0;
  endResetModel();
}

ListSortModel::ListSortModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(ListModel::kSortRole);
}

bool ListSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const QString a = left.data(sortRole()).toString();
  const QString b = right.data(sortRole()).toString();
  // An empty cell of a column of numbers counts as none.
  bool aNumber = a.isEmpty(), bNumber = b.isEmpty();
  const qlonglong x = aNumber ? 0 : a.toLongLong(&aNumber);
  const qlonglong y = bNumber ? 0 : b.toLongLong(&bNumber);
  if (aNumber && bNumber) return x < y;
  static const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
  return collator.compare(a, b) < 0;
}

ListView::ListView(QWidget* parent) : QTreeView(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setMinimumSectionSize(0);
}

void ListView::SetListModel(ListModel* model) {
  model_ = model;
  sorted_ = new ListSortModel(this);
  sorted_->setSourceModel(model);
  setModel(sorted_);
  // No column chosen at first: the list keeps its own order until a header is clicked.
  header()->setSortIndicatorClearable(true);
  header()->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
}

int ListView::ViewRow(int modelRow) const {
  if (!model_) return -1;
  const QModelIndex index = sorted_->mapFromSource(model_->index(modelRow, 0));
  return index.isValid() ? index.row() : -1;
}

int ListView::ModelRow(int viewRow) const {
  if (!model_) return -1;
  const QModelIndex index = sorted_->mapToSource(sorted_->index(viewRow, 0));
  return index.isValid() ? index.row() : -1;
}

bool ListView::CutOff(const QModelIndex& index) const {
  if (!index.isValid()) return false;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
  return delegate && delegate->sizeHint(option, index).width() > option.rect.width();
}

bool ListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  QStringList tip;
  if (CutOff(index)) tip << index.data(Qt::DisplayRole).toString();
  if (const QString problem = index.data(Qt::ToolTipRole).toString(); !problem.isEmpty())
    tip << problem;
  if (tip.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(help->globalPos(), tip.join(QLatin1Char('\n')), viewport(),
                       visualRect(index));
  }
  return true;
}

QRect ListView::RowRect(int row) const {
  const int first = header()->logicalIndexAt(-header()->offset());
  const int last = header()->logicalIndexAt(header()->length() - header()->offset() - 1);
  return visualRect(model()->index(row, first)) | visualRect(model()->index(row, last));
}

void ListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles) {
  // A list on a tab not shown has nothing to repaint (every check changes a row of 论坛列表):
  // it reads its rows when it is shown. Its rows are of one height, whatever they hold.
  if (!isVisible()) return;
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  auto within = [&](const QModelIndex& index) {
    return index.isValid() && index.row() >= start && index.row() <= end;
  };
  bool drops = within(currentIndex());
  for (const QModelIndex& selected : selectionModel()->selectedRows()) drops |= within(selected);
  // The toolkit makes the next row current, and so selected; a list control selects nothing.
  QTreeView::rowsAboutToBeRemoved(parent, start, end);
  if (drops) selectionModel()->clear();
}

}  // namespace qw
