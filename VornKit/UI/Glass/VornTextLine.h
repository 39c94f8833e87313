#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace vorn {

// Plain text in up to `maximumLines` lines (one by default), cut where the room ends: at the tail,
// or in the middle for one line when asked. Never rich text, so markup a writer sends shows as is.
class VornTextLine : public QWidget {
    Q_OBJECT
public:
    VornTextLine(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    const QColor &color() const { return color_; }
    void setColor(const QColor &color);
    void setFont(const QFont &font);
    void setMaximumLines(int lines);
    int maximumLines() const { return maximumLines_; }
    void setElideMode(Qt::TextElideMode mode);

    // The lines as drawn at `width`.
    QStringList linesFor(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maximumLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font_;
    QColor color_;
    QString text_;
    int maximumLines_ = 1;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace vorn
