#include "app/widget_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "text/codepage.h"
#include "text/page_text.h"

namespace qw {
namespace {

QString EscapeMnemonic(const QString& text) {
  QString escaped = text;
  return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString UnescapeMnemonic(const QString& text) {
  QString plain = text;
  return plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// A window title reads "[*]" as the place of the modified mark; doubled it shows as itself.
QString EscapeTitle(const QString& text) {
  QString escaped = text;
  return escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString UnescapeTitle(const QString& text) {
  QString plain = text;
  return plain.replace(QStringLiteral("[*][*]"), QStringLiteral("[*]"));
}

// Where a control keeps the bytes it was given and the text it showed for them.
constexpr char kBytesProperty[] = "qwBytes";
constexpr char kShownProperty[] = "qwShown";

bool HoldsText(const QWidget* widget) {
  return widget->isWindow() || qobject_cast<const QLineEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
         qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QGroupBox*>(widget) ||
         qobject_cast<const QLabel*>(widget);
}

// Wrapping one very long line takes time that grows with the square of its length (a
// minified page of 2 MB froze the window for minutes), so such a line is shown in pieces.
// The control keeps the bytes it was given, so what it reads back is unchanged.
constexpr qsizetype kLongestShownLine = 4000;

QString BreakLongLines(const QString& text) {
  QString shown;
  shown.reserve(text.size() + text.size() / kLongestShownLine);
  qsizetype run = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) {
      run = 0;
    } else if (run >= kLongestShownLine && !c.isLowSurrogate()) {
      shown += QLatin1Char('\n');
      run = 0;
    }
    if (c != QLatin1Char('\n')) ++run;
    shown += c;
  }
  return shown;
}

// A multi-line box shows at most this many bytes of its text; converting and laying out a
// whole page or digest of megabytes would hold up the window, and nobody reads that much
// there. The box still keeps every byte it was given.
constexpr size_t kLongestShownText = 64 * 1024;

QString Shown(const Text& text, bool multiLine) {
  if (!multiLine || text.size() <= kLongestShownText) return ToQString(text);
  return ToQString(text.substr(0, WholeCharactersLength(text, kLongestShownText))) +
         QString::fromUtf8("\n……（内容过长，以下省略）");
}

QByteArray AsBytes(const Text& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Text FromBytes(const QByteArray& bytes) {
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

QString WidgetText(const QWidget* widget) {
  if (!widget) return {};
  if (widget->isWindow()) return UnescapeTitle(widget->windowTitle());
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return edit->toPlainText();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget))
    return UnescapeMnemonic(button->text());
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return UnescapeMnemonic(group->title());
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  return {};
}

void SetWidgetText(QWidget* widget, const QString& text) {
  if (!widget) return;
  if (widget->isWindow()) {
    widget->setWindowTitle(EscapeTitle(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    // The document would read a CR as a line break of its own and show an empty line.
    edit->setPlainText(
        BreakLongLines(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (combo->isEditable()) combo->setEditText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(EscapeMnemonic(text));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(EscapeMnemonic(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  }
}

QString ToQString(const Text& text) { return QString::fromStdString(Utf8(text)); }

Text FromQString(const QString& text) { return BytesToText(Gbk(text.toStdString())); }

QString PageTextToQString(const Text& text) { return QString::fromStdString(PageTextToUtf8(text)); }

void SetControlText(QWidget* widget, const Text& text) {
  if (!widget) return;
  SetControlText(widget, PrepareText(text, qobject_cast<QPlainTextEdit*>(widget) != nullptr));
}

PreparedText PrepareText(const Text& text, bool multiLine) {
  return {Shown(text, multiLine), AsBytes(text)};
}

void SetControlText(QWidget* widget, const PreparedText& text) {
  if (!widget || !HoldsText(widget)) return;
  SetWidgetText(widget, text.shown);
  widget->setProperty(kBytesProperty, text.bytes);
  widget->setProperty(kShownProperty, WidgetText(widget));
}

Text ControlText(const QWidget* widget) {
  if (!widget) return {};
  QString shown = WidgetText(widget);
  QVariant bytes = widget->property(kBytesProperty);
  if (bytes.isValid() && widget->property(kShownProperty).toString() == shown)
    return FromBytes(bytes.toByteArray());
  return FromQString(shown);
}

}  // namespace qw
