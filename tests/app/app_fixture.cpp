#include "app_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace qw {

void ClickThroughWindow(QWidget* widget, QPoint at, Qt::MouseButton button) {
  ASSERT_NE(widget, nullptr);
  QWidget* top = widget->window();
  ASSERT_NE(top->windowHandle(), nullptr);
  QTest::mouseClick(top->windowHandle(), button, {}, widget->mapTo(top, at));
}

void ClickThroughWindow(QWidget* widget, Qt::MouseButton button) {
  ASSERT_NE(widget, nullptr);
  ClickThroughWindow(widget, widget->rect().center(), button);
}

const ListSource& Shown(const MainWindow& window, Control list) {
  static const struct : ListSource {
    std::span<const ListColumn> Columns() const override { return {}; }
    int RowCount() const override { return 0; }
    Text Cell(int, int) const override { return {}; }
  } kNothing;
  const ListSource* source = window.ListModelOf(list)->Source();
  return source ? *source : kNothing;
}

AppWindow::AppWindow() {
  ops.SetMessageBoxHook(
      [this](const Text& text, const Text& title) { messages.emplace_back(text, title); });
  ops.SetBrowserHook([this](const Text& address) { opened.push_back(address); });
}

}  // namespace qw

namespace qw {

BoxAnswer::BoxAnswer(QString caption) : caption_(std::move(caption)), poll_(new QTimer) {
  QObject::connect(poll_, &QTimer::timeout, [this] { Poll(); });
  poll_->start(10);
}

BoxAnswer::~BoxAnswer() { delete poll_; }

void BoxAnswer::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  poll_->stop();
  answered_ = true;
  title_ = box->windowTitle();
  text_ = box->text();
  for (QAbstractButton* button : box->buttons()) {
    if (QString(button->text()).remove(QLatin1Char('&')) == caption_) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button " << caption_.toStdString();
  box->reject();
}

}  // namespace qw
