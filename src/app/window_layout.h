// How the form fills a window larger than the form: each control keeps its place and size,
// follows the window's right or bottom edge, or grows with it; chosen list columns take the
// room a list gains. At the form's own size everything stands as drawn.
#pragma once

#include <QRect>
#include <vector>

class QTreeWidget;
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

// The columns of a list that share the room the list gains over its width on the form. What
// the user drags such a column to is kept as its width at the form's size, so that it keeps
// its share of the room at any size.
class ColumnFill {
 public:
  // The list's columns stand at their form widths now.
  ColumnFill(QTreeWidget* list, std::vector<int> fillColumns);

  // Call after the list was resized.
  void Apply();
  // Every column's width, a filling column's as it would be at the form's size.
  std::vector<int> Widths() const;
  // Widths as Widths gives them. A list of the wrong length changes nothing; a column the
  // form hides stays hidden; widths are kept within sane bounds.
  void SetWidths(const std::vector<int>& widths);

 private:
  int Share(size_t fillIndex) const;
  void UserResized(int column, int width);

  QTreeWidget* list_;
  int formWidth_;
  std::vector<int> formWidths_;
  std::vector<int> fillColumns_;
  std::vector<int> base_;  // the filling columns' widths at the form's size
  bool applying_ = false;
};

}  // namespace qw
