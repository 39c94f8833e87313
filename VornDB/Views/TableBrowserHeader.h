#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPixmap>

namespace vorndb {

class StudioTableBrowser;

// The header's look: the key symbol, the name and the sort chevron on the header's colour.
class TableBrowserHeader : public QHeaderView {
    Q_OBJECT

public:
    TableBrowserHeader(const StudioTableBrowser &browser, QColor accent, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    const StudioTableBrowser &browser_;
    QColor accent_;
    QPixmap key_;
    QPixmap up_;
    QPixmap down_;
};

} // namespace vorndb
