// The text property of a control, whatever its kind: an edit's text, a button's or group
// box's caption, a combo box's edit field, a label's text, the window title. Texts show
// as given: an "&" is no mnemonic and nothing is read as markup.
#pragma once

#include <QString>

#include "text/text.h"

class QTreeWidgetItem;
class QWidget;

namespace qw {

QString WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const QString& text);

// The toolkit's strings hold Unicode; the logic's texts are GBK.
QString ToQString(const Text& text);
Text FromQString(const QString& text);

// The logic's texts on controls and list cells. GBK and Unicode do not map one to one
// (bytes GBK leaves unmapped, CRLF in a multi-line edit), so the bytes given stay with the
// control for as long as it shows what they were set to: a text nobody edited reads back
// byte for byte. Once the shown text changes, it is read from the control.
void SetControlText(QWidget* widget, const Text& text);
// The same with the text already converted, so that a long text is converted off the
// window's thread.
void SetControlText(QWidget* widget, const Text& text, const QString& converted);
Text ControlText(const QWidget* widget);
void SetItemText(QTreeWidgetItem* item, int column, const Text& text);
Text ItemText(const QTreeWidgetItem* item, int column);

}  // namespace qw
