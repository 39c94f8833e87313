#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The browser's and its sheet's text fields: drawn by a box around them, refilled without losing the cursor.
namespace vorndb {

// A line edit with no frame or fill of its own, for a field drawn by the box around it.
void plainField(QLineEdit &field, const QFont &font);
// A text editor without its own frame or ground, over a box that draws it.
void plainEditor(QPlainTextEdit &editor, const QFont &font, const QColor &text);
// A box with `content` inset by `padding` on every side.
QWidget *boxed(QWidget *content, const QColor &fill, qreal radius, int padding, QWidget *parent);

// An editor's text as the user sees it, line separators and invisible characters kept (the converted plain
// text would turn a no-break space into a space and U+2028 into a line feed); paragraphs end in a line feed.
QString redisEditorText(const QPlainTextEdit &editor);
// The text set only where it differs: an equal text stays, and with it the cursor and undo.
void setTextIfChanged(QLineEdit &field, const QString &text);
void setTextIfChanged(QPlainTextEdit &editor, const QString &text);

} // namespace vorndb
