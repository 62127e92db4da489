// A core list's table (window/list_source.h) as the toolkit's item model, and the view that
// shows it. The view reads cells as it draws them: a change costs the window the rows the
// source names, and nothing for a row that looks the same.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>
#include <span>

#include "window/list_source.h"

namespace qw {

class ListModel : public QAbstractTableModel, private ListSource::Watcher {
  Q_OBJECT

 public:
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

// A list control: whole rows, one at a time, no editing. Removing the selected row drops the
// selection rather than handing it on to a neighbour.
class ListView : public QTreeView {
 public:
  explicit ListView(QWidget* parent);
  // Where a row stands in the viewport, across the columns in sight.
  QRect RowRect(int row) const;

 protected:
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
};

}  // namespace qw
