// What a list shows, as a read-only table: rows of text cells with a state per row, and
// notices of the rows that changed. The core's lists (src/lists) are such tables over the
// stores; a window shows one in a list control (WindowOps::ShowList) and reads it when it
// draws, so a change costs the window only the rows it names. Used on the window's thread,
// as the stores.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "text/text.h"

namespace qw {

struct ListColumn {
  const char* headerUtf8;
  int width;  // as the form draws it; 0 hides the column
  // The cells hold text taken from a page: a window shows it as a browser would, its
  // character references decoded (PageTextToUtf8), while Cell gives the bytes as they are.
  bool pageText = false;
  // A row's problem is marked in this column, beside its text.
  bool problemMark = false;
  // A starred row is marked in this column, before its text.
  bool starMark = false;
};

// How a row looks beyond its texts.
struct RowState {
  bool bold = false;     // an unread post
  bool starred = false;  // a post among the favourites
  bool watched = false;  // a post whose title holds a word its project watches for
  Text problem{};        // what went wrong with a project's page, "" for nothing
};

class ListSource {
 public:
  // Told after each change, with the rows it concerns as the source has them now.
  class Watcher {
   public:
    virtual void RowsInserted(int first, int last) = 0;
    virtual void RowsRemoved(int first, int last) = 0;
    // The texts or the state of these rows changed; rows whose look did not change are
    // never named.
    virtual void RowsChanged(int first, int last) = 0;
    // Any row may have changed, come or gone.
    virtual void Reset() = 0;
    // The source is going: it shows nothing from now on and is not to be read again.
    virtual void SourceGone() = 0;

   protected:
    ~Watcher() = default;
  };

  ListSource() = default;
  virtual ~ListSource();
  ListSource(const ListSource&) = delete;
  ListSource& operator=(const ListSource&) = delete;

  virtual std::span<const ListColumn> Columns() const = 0;
  int ColumnCount() const { return static_cast<int>(Columns().size()); }
  virtual int RowCount() const = 0;
  // The empty text for a missing row or column.
  virtual Text Cell(int row, int column) const = 0;
  // Nothing set for a missing row.
  virtual RowState State(int /*row*/) const { return {}; }
  // More about the row than its cells say, as UTF-8 safe HTML (see SafeHtml): a post's first
  // post. "" for none and for a missing row.
  virtual std::string Detail(int /*row*/) const { return {}; }
  // Whether the column's cells are page text (see ListColumn); false for a missing one.
  bool ShowsPageText(int column) const;

  // Watchers are told in the order they were added; each must remove itself before it goes
  // (SourceGone removes it).
  void AddWatcher(Watcher* watcher) { watchers_.push_back(watcher); }
  void RemoveWatcher(Watcher* watcher) { std::erase(watchers_, watcher); }

 protected:
  void NotifyInserted(int first, int last);
  void NotifyRemoved(int first, int last);
  void NotifyChanged(int first, int last);
  void NotifyReset();

 private:
  std::vector<Watcher*> watchers_;
};

}  // namespace qw
