#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace vorn {

// A symbol of the kit in the design's colour, as a label of exactly `side` points square. Decorative
// unless given an accessible name. Its `symbol` property names what it shows.
class VornSymbolLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol)

public:
    VornSymbolLabel(const QString &symbol, int side, const QColor &color, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    const QColor &color() const { return color_; }
    int side() const { return side_; }
    void setSymbol(const QString &symbol, const QColor &color);

private:
    void draw();

    QString symbol_;
    QColor color_;
    int side_;
};

} // namespace vorn
