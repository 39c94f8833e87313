#pragma once

#include <QWidget>

namespace vorn {

// A container of the glass look: its content, padded on all four edges, on a rounded surface
// with a subtle border.
class VornGlassCard : public QWidget {
public:
    // Takes ownership of `content` (may be null, then set later).
    VornGlassCard(qreal padding, qreal cornerRadius, QWidget *content, QWidget *parent = nullptr);

    qreal padding() const { return padding_; }
    qreal cornerRadius() const { return cornerRadius_; }
    QWidget *content() const { return content_; }
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal padding_;
    qreal cornerRadius_;
    QWidget *content_ = nullptr;
};

} // namespace vorn
