/*
 * Gives text fields and editors a transparent look over a surface that supplies their background,
 * and refills them from outside. boxed makes that surface and takes the content as its child, so
 * the two are deleted together.
 */
#include "VornDB/Views/RedisBrowserFields.h"

#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornSurface.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vorndb {

void plainField(QLineEdit &field, const QFont &font)
{
    field.setFrame(false);
    field.setFont(font);
    field.setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, vorn::VornGlassTokens::textMuted());
    field.setPalette(palette);
}

void plainEditor(QPlainTextEdit &editor, const QFont &font, const QColor &text)
{
    editor.setFrameShape(QFrame::NoFrame);
    editor.setFont(font);
    editor.setTabChangesFocus(true);
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, text);
    editor.setPalette(palette);
    // The viewport is a widget of its own inside the editor, so both must stop filling their
    // background; either one left on could cover the box.
    editor.viewport()->setAutoFillBackground(false);
    editor.setAutoFillBackground(false);
}

QWidget *boxed(QWidget *content, const QColor &fill, qreal radius, int padding, QWidget *parent)
{
    auto *box = new vorn::VornSurface(fill, radius, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(vorn::VornGlassMetrics::spacingNone);
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

QString redisEditorText(const QPlainTextEdit &editor)
{
    QString text = editor.document()->toRawText();
    // Raw text separates paragraphs with U+2029, and just that character is replaced: two
    // paragraphs "a" and "b" come back as "a\nb".
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void setTextIfChanged(QLineEdit &field, const QString &text)
{
    if (field.text() != text) {
        field.setText(text);
    }
}

void setTextIfChanged(QPlainTextEdit &editor, const QString &text)
{
    // Compared through redisEditorText, since toPlainText would make a text with a no-break space
    // look different on every call and reset the cursor each time.
    if (redisEditorText(editor) != text) {
        editor.setPlainText(text);
    }
}

} // namespace vorndb
