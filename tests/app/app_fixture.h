// The program's window as the tests build it: MainWindow with its QtWindow, the message
// box and the browser replaced by recorders.
#pragma once

#include <QPoint>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/list_model.h"
#include "app/main_window.h"
#include "app/qt_window.h"
#include "support/temp_dir.h"

namespace qw {

struct AppWindow {
  AppWindow();

  MainWindow window;
  QtWindow ops{window};
  std::vector<std::pair<Text, Text>> messages;  // text, title
  std::vector<Text> opened;
};

// The table a list of the window shows: the core's own, with the bytes of its cells.
const ListSource& Shown(const MainWindow& window, Control list);

// A click as a user's goes: given to the top-level window the widget sits in, at the point
// `at` of the widget (its centre when left out), so that whatever stacks above the widget
// there takes it.
void ClickThroughWindow(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void ClickThroughWindow(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);

// While it lives, answers the next modal message box, once it shows, by clicking its button
// captioned `caption` (mnemonic marks aside).
class BoxAnswer {
 public:
  explicit BoxAnswer(QString caption);
  ~BoxAnswer();
  BoxAnswer(const BoxAnswer&) = delete;
  BoxAnswer& operator=(const BoxAnswer&) = delete;

  bool Answered() const { return answered_; }
  QString Title() const { return title_; }
  QString Text() const { return text_; }

 private:
  void Poll();

  QString caption_;
  QTimer* poll_;
  bool answered_ = false;
  QString title_;
  QString text_;
};

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

}  // namespace qw
