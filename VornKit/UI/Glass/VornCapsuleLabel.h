#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace vorn {

// A short plain text, with an optional kit symbol before it, on a filled capsule (or a rounded
// rectangle of a given radius). The content is centred; a text that does not fit is cut at its end.
class VornCapsuleLabel : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QFont font;
        QColor textColor;
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent; // 1 point inside the edge
        qreal horizontalInset = 6;
        qreal verticalInset = 2;
        qreal cornerRadius = -1; // below 0: a capsule
        QString symbol{};
        QColor symbolColor{}; // invalid: the text's colour
        qreal symbolSide = 10;
        qreal spacing = 4;
    };

    explicit VornCapsuleLabel(QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    const Look &look() const { return look_; }
    void setLook(Look look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    Look look_;
};

} // namespace vorn
