// A core list's table (window/list_source.h) as the toolkit's item model, and the view that
// shows it. The view reads cells as it draws them: a change costs the window the rows the
// source names, and nothing for a row that looks the same.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <span>

#include "window/list_source.h"

namespace qw {

class ListModel : public QAbstractTableModel, private ListSource::Watcher {
  Q_OBJECT

 public:
  // Beyond the toolkit's roles: a cell's text to sort by (its shown text without marks) and
  // the row's detail (ListSource::Detail, as UTF-8 safe HTML).
  static constexpr int kSortRole = Qt::UserRole;
  static constexpr int kDetailRole = Qt::UserRole + 1;

  // The columns stay whatever source is shown, so that the header keeps its widths.
  ListModel(std::span<const ListColumn> columns, QObject* parent);
  ~ListModel() override;

  // nullptr shows no rows.
  void SetSource(ListSource* source);
  const ListSource* Source() const { return source_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void RowsInserted(int first, int last) override;
  void RowsRemoved(int first, int last) override;
  void RowsChanged(int first, int last) override;
  void Reset() override;
  void SourceGone() override;

  std::span<const ListColumn> columns_;
  ListSource* source_ = nullptr;
  // The rows as the view knows them: the source has changed before it tells, and the view
  // counts the rows going away while they are still there.
  int rows_ = 0;
  QIcon problemIcon_;
};

// The order a click on a column's header gives a list: numbers as numbers, texts as the
// locale orders them; no column chosen keeps the model's own order.
class ListSortModel : public QSortFilterProxyModel {
 public:
  explicit ListSortModel(QObject* parent);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// A list control: whole rows, one at a time, no editing, sorted by a click on a column's
// header (ascending, descending, then the model's own order again). Removing the selected row
// drops the selection rather than handing it on to a neighbour. A cell whose text is cut off
// shows it whole as its tooltip.
class ListView : public QTreeView {
 public:
  explicit ListView(QWidget* parent);
  // Shows model, through the sorting, from now on.
  void SetListModel(ListModel* model);
  ListModel* Model() const { return model_; }
  // A row of the model as the view shows it after sorting, and back; -1 for none.
  int ViewRow(int modelRow) const;
  int ModelRow(int viewRow) const;
  // Where a row of the view stands in the viewport, across the columns in sight.
  QRect RowRect(int row) const;
  // Whether the cell's text is wider than the cell shows.
  bool CutOff(const QModelIndex& index) const;

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  bool viewportEvent(QEvent* event) override;

 private:
  ListModel* model_ = nullptr;
  ListSortModel* sorted_ = nullptr;
};

}  // namespace qw
