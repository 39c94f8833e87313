#pragma once

#include <QClipboard>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

namespace vorndb {

// Plain text wrapped at the width it is given, a word longer than a line broken too, selectable by mouse
// and keyboard. It is laid out once per width and kept: a word-wrapped label lays its whole text out again
// for each size a layout asks of it, which for a large value cost more than running the query.
class WrappedPlainText : public QWidget {
    Q_OBJECT
public:
    explicit WrappedPlainText(QString text, QWidget *parent = nullptr);
    ~WrappedPlainText() override;

    const QString &text() const { return text_; }
    QString selectedText() const;
    // The context menu's entries, in the language of the view around it.
    void setMenuTexts(QString copy, QString selectAll);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Slots, so the Edit menu's Copy and Select All reach the text while it has the focus.
    void copy();
    void selectAll();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // A run of text between line breaks, as an offset into the text and a length.
    struct Paragraph {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct LaidOut;

    const LaidOut &laidOutAt(int width) const;
    int positionAt(QPointF point) const;
    void select(int anchor, int cursor);
    void copySelection(QClipboard::Mode mode) const;

    QString text_;
    std::vector<Paragraph> paragraphs_;
    // The text laid out at the width last asked for, which is the width drawn once the layouts settle.
    mutable std::unique_ptr<LaidOut> laidOut_;
    // Heights at a few other widths a layout asked for while settling: (width, height).
    mutable std::vector<std::pair<int, int>> heights_;
    int anchor_ = 0;
    int cursor_ = 0;
    QString copyText_ = QStringLiteral("Copy");
    QString selectAllText_ = QStringLiteral("Select All");
};

} // namespace vorndb
