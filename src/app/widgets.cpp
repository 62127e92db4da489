#include "app/widgets.h"

#include <QLabel>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <algorithm>

namespace qw {

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
    ShowCurrentPage();
    emit currentChanged(index);
  });
}

QWidget* TabControl::AddPage(const QString& caption, const QString& pageName) {
  auto* page = new QWidget(this);
  page->setObjectName(pageName);
  page->setGeometry(rect());
  pages_.push_back(page);
  bar_->addTab(caption);
  bar_->raise();
  LayOut();
  ShowCurrentPage();
  return page;
}

QWidget* TabControl::page(int index) const {
  return (index >= 0 && index < count()) ? pages_[static_cast<size_t>(index)] : nullptr;
}

QString TabControl::tabText(int index) const { return bar_->tabText(index); }

int TabControl::currentIndex() const { return bar_->currentIndex(); }

void TabControl::setCurrentIndex(int index) {
  if (index >= 0 && index < count()) bar_->setCurrentIndex(index);
}

void TabControl::ShowCurrentPage() {
  int current = bar_->currentIndex();
  for (int i = 0; i < count(); ++i) pages_[static_cast<size_t>(i)]->setVisible(i == current);
}

QRect TabControl::PanelRect() const {
  // The panel starts where the headers end, overlapping them by the frame's width.
  int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, bar_);
  int top = std::max(0, bar_->geometry().bottom() + 1 - overlap);
  return QRect(0, top, width(), std::max(0, height() - top));
}

void TabControl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame option;
  option.initFrom(this);
  option.rect = PanelRect();
  option.shape = bar_->shape();
  option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  option.tabBarSize = bar_->size();
  option.tabBarRect = bar_->geometry();
  option.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TabControl::LayOut() {
  QSize hint = bar_->sizeHint();
  bar_->setGeometry(2, 0, std::min(hint.width(), std::max(0, width() - 4)), hint.height());
  for (QWidget* page : pages_) page->setGeometry(rect());
}

namespace {

// A part of the status bar: a QLabel (its text, frame and accessibility) that draws its text
// as one line at a point. A QLabel lays its text out for every paint, and a status text
// changes with every check; this costs a fraction of it. The part paints its own background,
// so nothing beneath it is painted again.
class StatusPart : public QLabel {
 public:
  explicit StatusPart(QWidget* parent) : QLabel(parent) { setAutoFillBackground(true); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect();
    painter.setClipRect(room);
    const QFontMetrics metrics = fontMetrics();
    // Left and centred, with the indent QLabel gives the text of a framed label.
    const int indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPoint(room.left() + indent, baseline), text());
  }
};

}  // namespace

StatusBar::StatusBar(const std::vector<int>& widths, QWidget* parent)
    : QWidget(parent), widths_(widths) {
  for (size_t i = 0; i < widths_.size(); ++i) {
    QLabel* part = new StatusPart(this);
    part->setObjectName(QStringLiteral("StatusPart%1").arg(i));
    part->setTextFormat(Qt::PlainText);
    part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    parts_.push_back(part);
  }
}

QLabel* StatusBar::Part(int index) const {
  return (index >= 0 && index < PartCount()) ? parts_[static_cast<size_t>(index)] : nullptr;
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutParts();
}

void StatusBar::LayOutParts() {
  int x = 0;
  for (size_t i = 0; i < parts_.size(); ++i) {
    int room = std::max(0, width() - x);
    int w = widths_[i] < 0 ? room : std::min(widths_[i], room);
    // A fixed size: a new text then asks for no new layout of the bar.
    parts_[i]->setFixedSize(w, height());
    parts_[i]->move(x, 0);
    parts_[i]->setVisible(w > 0);
    x += widths_[i] < 0 ? w : widths_[i];
  }
}

}  // namespace qw
