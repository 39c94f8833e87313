#pragma once

#include "VornKit/Identity/VornAppIdentity.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn {

// What a brand mark shows: a program's emblem, the running program's, or the suite's own mark.
class VornBrandMarkStyle {
public:
    enum class Kind : std::uint8_t { app, currentApp, halvanSuite };

    static constexpr VornBrandMarkStyle app(VornAppIdentity identity)
    {
        return VornBrandMarkStyle(static_cast<std::uint8_t>(identity));
    }
    static constexpr VornBrandMarkStyle currentApp() { return VornBrandMarkStyle(currentAppValue); }
    static constexpr VornBrandMarkStyle halvanSuite() { return VornBrandMarkStyle(halvanSuiteValue); }

    Kind kind() const;
    // The identity of an `app` style.
    std::optional<VornAppIdentity> identity() const;
    bool operator==(const VornBrandMarkStyle &) const = default;

private:
    // The identities' cases, then the two other styles: one byte holds them all.
    static constexpr std::uint8_t currentAppValue = VornAppIdentity::caseCount;
    static constexpr std::uint8_t halvanSuiteValue = VornAppIdentity::caseCount + 1;
    constexpr explicit VornBrandMarkStyle(std::uint8_t value) : value_(value) {}
    std::uint8_t value_;
};

// The suite mark's three pieces in a 64 x 64 box, each a closed polygon.
struct VornBrandMarkGeometry {
    static constexpr double viewBoxSize = 64;
    static const std::vector<QPointF> &topRightPiece();
    static const std::vector<QPointF> &leftPiece();
    static const std::vector<QPointF> &bottomRightPiece();
    static const std::array<std::vector<QPointF>, 3> &allPieces();
};

// The small mark of a header: by default the studio's own emblem.
class VornBrandMark : public QWidget {
    Q_OBJECT
public:
    explicit VornBrandMark(double size, VornBrandMarkStyle style = VornBrandMarkStyle::app(VornAppIdentity::vornDB),
                           QWidget *parent = nullptr);

    double markSize() const { return size_; }
    VornBrandMarkStyle style() const { return style_; }
    // The identity whose emblem is shown now; nothing while the suite mark is shown.
    std::optional<VornAppIdentity> shownIdentity() const;
    // The emblem image shown now on the mark's screen; null while the suite mark is shown.
    QImage emblemImage() const;

    // The suite mark over a width x height canvas.
    static void drawSuiteMark(QPainter &painter, double width, double height);
    static QImage suiteMarkImage(int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage emblemImage(double scale) const;

    double size_;
    VornBrandMarkStyle style_;
};

} // namespace vorn
