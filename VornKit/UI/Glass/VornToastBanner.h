#pragma once

#include <QImage>
#include <QMargins>
#include <QWidget>

namespace vorn {

// A capsule with a status symbol and a message, for transient notices. It paints its own shadow
// around the capsule (so a caller may fade it with an opacity effect); the widget's margins hold
// that shadow. It neither places, times nor hides itself.
class VornToastBanner : public QWidget {
    Q_OBJECT
public:
    // The message is shown as given: callers pass an already translated text.
    VornToastBanner(const QString &message, bool isError, QWidget *parent = nullptr);

    const QString &message() const { return message_; }
    bool isError() const { return isError_; }
    void setMessage(const QString &message, bool isError);
    // The words of whatever failed, behind the message: its tool tip and accessible description, and opened
    // under the message from a link that reads `detailsLabel` (no link without a label or a detail).
    const QString &detail() const { return detail_; }
    void setDetail(const QString &detail);
    void setDetailsLabel(const QString &label);
    const QString &detailsLabel() const { return detailsLabel_; }
    bool hasDetailsLink() const { return !detail_.isEmpty() && !detailsLabel_.isEmpty(); }
    // Whether the detail is opened under the message; a new message closes it.
    bool detailsShown() const { return detailsShown_; }
    void setDetailsShown(bool shown);
    // Where the link lies, in the widget; empty without one.
    QRect detailsLinkRect() const;

    // Where the capsule sits inside the widget: the room its shadow takes on each side.
    static QMargins shadowMargins();
    QRect capsuleRect() const;

    // One line where the message fits; else as wide as `width` allows, the message wrapped onto lines.
    QSize sizeForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void detailsShownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The text lines' width and height beside the symbol, for a capsule whose text may be `textWidth` wide.
    QSize textSize(int textWidth) const;
    int linkWidth() const;
    void followDetails();

    QString message_;
    QString detail_;
    QString detailsLabel_;
    bool detailsShown_ = false;
    bool isError_;
    QImage shadow_; // made for the current size on demand
};

} // namespace vorn
