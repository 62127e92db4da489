// How the form fills a window larger than the form: each control keeps its place and size,
// follows the window's right or bottom edge, or grows with it; chosen list columns take the
// room the others leave. At the form's own size every control stands as drawn.
#pragma once

#include <QRect>
#include <vector>

class QTreeView;
class QWidget;

namespace qw {

// The form's controls that follow the window's edges, applied in one place.
class FormAnchors {
 public:
  // Takes the anchored controls among the window's children as they stand now, at the
  // form's size.
  void Attach(QWidget* window, QSize formSize);
  // Moves and sizes them for the window's present size.
  void Apply() const;

 private:
  struct Anchored {
    QWidget* widget;
    QRect formGeometry;
    unsigned edges;
  };
  QWidget* window_ = nullptr;
  QSize formSize_;
  std::vector<Anchored> anchored_;
};

// The columns of a list that share the room the other columns leave in it: they grow with
// the window and give way when another column is widened, so the columns after them stay in
// sight. The user sizes the other columns; these follow.
class ColumnFill {
 public:
  // The list's columns stand at their form widths now.
  ColumnFill(QTreeView* list, std::vector<int> fillColumns);

  // Every column's width as it stands, but a filling column's as the form draws it: what it
  // has is only what the others leave.
  std::vector<int> Widths() const;
  // Widths as Widths gives them, for the columns the user sizes: a list of the wrong length
  // changes nothing, a column the form hides stays hidden, a filling column takes what the
  // others leave whatever the list says, and widths are kept within sane bounds.
  void SetWidths(const std::vector<int>& widths);

 private:
  bool Fills(int column) const;

  QTreeView* list_;
  std::vector<int> formWidths_;
  std::vector<int> fillColumns_;
};

}  // namespace qw
