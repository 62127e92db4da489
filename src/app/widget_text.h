// The text property of a control, whatever its kind: an edit's text, a button's or group
// box's caption, a combo box's edit field, a label's text, the window title. Texts show
// as given: an "&" is no mnemonic and nothing is read as markup.
#pragma once

#include <QByteArray>
#include <QString>

#include "text/text.h"

class QWidget;

namespace qw {

QString WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const QString& text);

// The toolkit's strings hold Unicode; the logic's texts are GBK.
QString ToQString(const Text& text);
Text FromQString(const QString& text);
// A text from a page as a browser shows it, its character references decoded.
QString PageTextToQString(const Text& text);

// The logic's texts on controls. GBK and Unicode do not map one to one
// (bytes GBK leaves unmapped, CRLF in a multi-line edit), so the bytes given stay with the
// control for as long as it shows what they were set to: a text nobody edited reads back
// byte for byte. Once the shown text changes, it is read from the control.
void SetControlText(QWidget* widget, const Text& text);
Text ControlText(const QWidget* widget);

// A text made ready for a control, on any thread, so that converting a long text does not
// hold up the window: what the control shows and the bytes it keeps. A multi-line box
// shows at most the first 64 KB of a longer text, with a note that the rest is left out.
struct PreparedText {
  QString shown;
  QByteArray bytes;
};
PreparedText PrepareText(const Text& text, bool multiLine);
void SetControlText(QWidget* widget, const PreparedText& text);

}  // namespace qw
