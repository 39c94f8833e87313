/*
 * Restyles an existing QLineEdit without subclassing it. Font, palette and a transparent style
 * sheet go on the field itself, and an event filter paints the rounded surface just before the
 * field paints its text. The filter is a named child of the field, so a later call finds it and
 * updates it instead of adding another.
 */
#include "VornKit/UI/Glass/VornGlassInputField.h"

#include "VornKit/UI/Glass/VornGlassShape.h"
#include "VornKit/UI/Glass/VornGlassTokens.h"
#include "VornKit/UI/Glass/VornTextStyle.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Draws the glass surface under the field's own painting: Qt delivers the paint event to filters
// first, with the widget already set up for painting.
class GlassSurface : public QObject {
public:
    static constexpr const char *name = "vornGlassSurface";

    // The field is also the QObject parent, so it deletes this filter and the stored reference
    // does not outlive it.
    GlassSurface(QLineEdit &field, qreal cornerRadius) : QObject(&field), field_(field), cornerRadius_(cornerRadius)
    {
        setObjectName(QString::fromLatin1(name));
    }
    void setCornerRadius(qreal cornerRadius) { cornerRadius_ = cornerRadius; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The painter is confined to this block so that it ends before the field opens its own on
        // the same widget.
        if (watched == &field_ && event->type() == QEvent::Paint) {
            QPainter painter(&field_);
            paintVornGlassShape(painter, field_.rect(), cornerRadius_, VornGlassTokens::surface2(),
                                VornGlassTokens::borderSubtle());
        }
        // The event must go on to the field, or its text and cursor would not be drawn.
        return false;
    }

private:
    QLineEdit &field_;
    qreal cornerRadius_;
};

// A style sheet length in whole pixels, never negative: 7.5 gives "8px" and -3 gives "0px".
QString pixels(double value)
{
    return QString::number(std::max(0L, std::lround(value))) + QStringLiteral("px");
}

} // namespace

void vornGlassInputField(QLineEdit &field, double cornerRadius, double horizontalPadding, double verticalPadding)
{
    field.setFrame(false);
    field.setFont(vornSystemFont(12.5));
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, VornGlassTokens::textPrimary());
    palette.setColor(QPalette::PlaceholderText, VornGlassTokens::textMuted());
    field.setPalette(palette);
    field.setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: %1 %2; }")
                            .arg(pixels(verticalPadding), pixels(horizontalPadding)));
    // Applying the look again only changes the radius.
    auto *existing = field.findChild<QObject *>(QString::fromLatin1(GlassSurface::name), Qt::FindDirectChildrenOnly);
    // GlassSurface has no Q_OBJECT, so it is looked up by name as a QObject and its type confirmed
    // here. A second filter would lay the translucent fill twice.
    if (auto *surface = dynamic_cast<GlassSurface *>(existing)) {
        surface->setCornerRadius(cornerRadius);
        field.update();
        return;
    }
    field.installEventFilter(new GlassSurface(field, cornerRadius));
}

} // namespace vorn
