#include "app/qt_window.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/list_model.h"
#include "app/main_window.h"
#include "app/widget_text.h"
#include "app/widgets.h"

namespace qw {
namespace {

// How often a wait on the window's thread looks whether it was asked to stop.
constexpr int kStopPollMs = 15;

}  // namespace

struct QtWindow::CallChannel {
  struct PendingCall {
    const std::function<void()>* call;
    bool done = false;
  };
  std::mutex mutex;
  std::condition_variable done;
  std::deque<PendingCall*> pending;
  bool closed = false;
};

QtWindow::QtWindow(MainWindow& window)
    : window_(window), channel_(std::make_shared<CallChannel>()) {
  QObject::connect(window_.MainTabs(), &TabControl::currentChanged, this,
                   [this] { ShowUnseenPageView(); });
}

QtWindow::~QtWindow() {
  std::lock_guard lock(channel_->mutex);
  channel_->closed = true;
  for (CallChannel::PendingCall* pending : channel_->pending) pending->done = true;
  channel_->pending.clear();
  channel_->done.notify_all();
}

bool QtWindow::OnWindowThread() const { return QThread::currentThread() == thread(); }

void QtWindow::OnWindowThread(const std::function<void()>& call) {
  if (OnWindowThread()) {
    call();
    return;
  }
  // The call travels through our own queue under our own lock; the queued slot only wakes
  // the window's thread and carries nothing.
  std::shared_ptr<CallChannel> channel = channel_;
  CallChannel::PendingCall pending{&call};
  std::unique_lock lock(channel->mutex);
  if (channel->closed) return;
  channel->pending.push_back(&pending);
  // Posted under the lock, so that this object cannot be destroyed meanwhile.
  QMetaObject::invokeMethod(this, "RunPendingCalls", Qt::QueuedConnection);
  channel->done.wait(lock, [&] { return pending.done; });
}

int QtWindow::WaitingCallers() const {
  std::lock_guard lock(channel_->mutex);
  return static_cast<int>(channel_->pending.size());
}

void QtWindow::RunPendingCalls() {
  std::shared_ptr<CallChannel> channel = channel_;
  for (;;) {
    CallChannel::PendingCall* pending = nullptr;
    {
      std::lock_guard lock(channel->mutex);
      if (channel->pending.empty()) return;
      pending = channel->pending.front();
      channel->pending.pop_front();
    }
    (*pending->call)();
    {
      std::lock_guard lock(channel->mutex);
      pending->done = true;
    }
    channel->done.notify_all();
  }
}

QWidget* QtWindow::Widget(Control control) const { return window_.ControlWidget(control); }

ListView* QtWindow::List(Control list) const {
  if (list == Control::PostList) return window_.PostList();
  if (list == Control::ProjectList) return window_.ProjectList();
  if (list == Control::FavouritesList) return window_.FavouritesList();
  return nullptr;
}

Text QtWindow::GetText(Control control) {
  Text text;
  OnWindowThread([&] {
    if (control == Control::PageTextView && unseenPageView_) {
      text = *unseenPageView_;
      return;
    }
    text = ControlText(Widget(control));
  });
  return text;
}

void QtWindow::SetText(Control control, const Text& text) {
  if (control == Control::PageTextView) {
    // Every fetch shows its page here; laying out a long page nobody looks at would cost the
    // window more than the fetch. The text waits until its tab is shown.
    OnWindowThread([&] {
      unseenPageView_ = text;
      ShowUnseenPageView();
    });
    return;
  }
  // Converted before the window's thread takes it: a page can be megabytes long.
  const PreparedText prepared = PrepareText(text, MainWindow::IsMultiLine(control));
  OnWindowThread([&] { SetControlText(Widget(control), prepared); });
}

void QtWindow::ShowUnseenPageView() {
  QWidget* view = Widget(Control::PageTextView);
  if (!unseenPageView_ || !view->isVisibleTo(&window_)) return;
  SetControlText(view, PrepareText(*unseenPageView_, true));
  unseenPageView_.reset();
}

bool QtWindow::IsDisabled(Control control) {
  bool disabled = false;
  OnWindowThread([&] {
    if (QWidget* w = Widget(control)) disabled = !w->isEnabled();
  });
  return disabled;
}

void QtWindow::SetDisabled(Control control, bool disabled) {
  OnWindowThread([&] {
    if (QWidget* w = Widget(control)) w->setEnabled(!disabled);
  });
}

bool QtWindow::IsTicked(Control control) {
  bool ticked = false;
  OnWindowThread([&] {
    if (auto* button = qobject_cast<QAbstractButton*>(Widget(control)))
      ticked = button->isCheckable() && button->isChecked();
  });
  return ticked;
}

void QtWindow::SetTicked(Control control, bool ticked) {
  OnWindowThread([&] {
    auto* button = qobject_cast<QAbstractButton*>(Widget(control));
    if (button && button->isCheckable()) button->setChecked(ticked);
  });
}

int QtWindow::CurrentTab() {
  int index = 0;
  OnWindowThread([&] { index = window_.MainTabs()->currentIndex(); });
  return index;
}

void QtWindow::SetCurrentTab(int index) {
  OnWindowThread([&] { window_.MainTabs()->setCurrentIndex(index); });
}

void QtWindow::ShowList(Control list, ListSource* source) {
  OnWindowThread([&] {
    if (ListModel* model = window_.ListModelOf(list)) model->SetSource(source);
  });
}

int QtWindow::SelectedRow(Control list) {
  int first = -1;
  OnWindowThread([&] {
    if (list == Control::PostProjectChooser) {
      first = window_.PostProjectChooser()->currentIndex();
      return;
    }
    ListView* view = List(list);
    if (!view) return;
    // The rows of the table, whatever order the view sorts them in.
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
      const int row = view->ModelRow(index.row());
      if (row >= 0 && (first < 0 || row < first)) first = row;
    }
  });
  return first;
}

void QtWindow::SelectRow(Control list, int row) {
  OnWindowThread([&] {
    if (list == Control::PostProjectChooser) {
      QComboBox* chooser = window_.PostProjectChooser();
      chooser->setCurrentIndex(row >= 0 && row < chooser->count() ? row : 0);
      return;
    }
    ListView* view = List(list);
    if (!view) return;
    const QModelIndex index = view->model()->index(view->ViewRow(row), 0);
    if (index.isValid()) {
      view->setCurrentIndex(index);
    } else {
      view->clearSelection();
    }
  });
}

void QtWindow::SetStatusText(int part, const Text& text) {
  OnWindowThread([&] {
    if (QLabel* label = window_.Status()->Part(part)) SetControlText(label, text);
  });
}

Text QtWindow::StatusText(int part) {
  Text text;
  OnWindowThread([&] {
    if (QLabel* label = window_.Status()->Part(part)) text = ControlText(label);
  });
  return text;
}

void QtWindow::PopupRuleMenu() {
  OnWindowThread([&] { window_.RuleMenu()->popup(window_.TakeMenuPosition()); });
}

void QtWindow::PopupPostMenu() {
  OnWindowThread([&] { window_.PostMenu()->popup(window_.TakeMenuPosition()); });
}

void QtWindow::PopupFavouritesMenu() {
  OnWindowThread([&] { window_.FavouritesMenu()->popup(window_.TakeMenuPosition()); });
}

void QtWindow::SetClipboardText(const std::string& utf8) {
  OnWindowThread([&] { QGuiApplication::clipboard()->setText(QString::fromStdString(utf8)); });
}

std::string QtWindow::ClipboardText() {
  std::string utf8;
  OnWindowThread([&] { utf8 = QGuiApplication::clipboard()->text().toStdString(); });
  return utf8;
}

void QtWindow::HandlePendingEvents() {
  if (OnWindowThread()) QCoreApplication::processEvents();
}

void QtWindow::ShowMessageBox(const Text& text, const Text& title) {
  OnWindowThread([&] {
    if (messageBoxHook_) {
      messageBoxHook_(text, title);
      return;
    }
    QMessageBox box(QMessageBox::NoIcon, ToQString(title), PageTextToQString(text), QMessageBox::Ok,
                    &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}

bool QtWindow::ShowQuestion(const Text& text, const Text& title) {
  bool yes = false;
  OnWindowThread([&] {
    QMessageBox box(QMessageBox::Question, ToQString(title), PageTextToQString(text),
                    QMessageBox::NoButton, &window_);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yesButton = box.addButton(QString::fromUtf8("是(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8("否(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    yes = box.clickedButton() == yesButton;
  });
  return yes;
}

bool QtWindow::LaunchBrowser(const Text& address) {
  bool launched = true;
  OnWindowThread([&] {
    if (browserHook_) {
      browserHook_(address);
      return;
    }
    // Qt writes its own words for a failure to the standard error.
    launched = QDesktopServices::openUrl(QUrl(ToQString(address), QUrl::TolerantMode));
  });
  return launched;
}

void QtWindow::SetBusy(bool busy) {
  OnWindowThread([&] {
    if (busy)
      QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else
      QGuiApplication::restoreOverrideCursor();
  });
}

bool QtWindow::WaitFor(int milliseconds, std::stop_token stop) {
  if (OnWindowThread()) return WaitOnWindowThread(milliseconds, stop);
  return SleepUnlessStopped(milliseconds, stop);  // another thread has no window events
}

bool QtWindow::WaitOnWindowThread(int milliseconds, const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  QEventLoop loop;
  bool quitByUs = false;
  auto check = [&] {
    if (stop.stop_requested() || Clock::now() > deadline) {
      quitByUs = true;
      loop.quit();
    }
  };
  QTimer poll;
  poll.setInterval(kStopPollMs);
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  QTimer end;
  end.setSingleShot(true);
  end.setTimerType(Qt::PreciseTimer);
  QObject::connect(&end, &QTimer::timeout, &loop, [&] {
    check();
    // A timer may fire a hair early; look again shortly.
    if (!quitByUs) end.start(1);
  });
  poll.start();
  end.start(milliseconds + 1);
  check();
  if (!quitByUs) loop.exec();
  if (stop.stop_requested()) return false;
  // Leaving before the time without a stop means the application is quitting.
  return quitByUs;
}

}  // namespace qw
