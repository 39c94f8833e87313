#pragma once

#include "VornKit/Identity/VornAppIdentity.h"
#include "VornKit/UI/Emblems/VornEmblemTone.h"

#include <QByteArray>
#include <QImage>

#include <optional>

class QPainter;

namespace vorn {

// Turns a program's identity into its white-glass emblem, as a cached image or as PNG data.
// Safe to call from any thread.
class VornEmblemRenderer {
public:
    // The largest side drawn; larger requests give no image.
    static constexpr int maximumPixels = 4096;
    // What the image cache may hold; the least recently used images leave first.
    static constexpr qint64 cacheBudgetBytes = 32 * 1024 * 1024;

    // Draws into a painter already set up in drawing units; true when the identity has a drawing.
    static bool drawFlatEmblem(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone);

    // Point size at least 10, scale (a screen's device pixel ratio) within 1...3, at least 16 pixels.
    // The image's device pixel ratio makes it pointSize points wide; equal requests share one cached
    // image.
    static QImage image(VornAppIdentity identity, double pointSize, double scale, bool asTemplate = false);
    // Exactly pixelSize pixels, not cached; nothing for a size that cannot be drawn.
    static std::optional<QByteArray> pngData(VornAppIdentity identity, int pixelSize);
    // The bytes the image cache holds now (in whole KiB per image).
    static qint64 cachedBytes();

    // The pixel count image() draws for a request: 0 when it cannot draw one.
    static int pixelCount(double pointSize, double scale);
    // The cache key of a request: program, points and scale as drawn, e.g. "vorndb_22pt_x2_glass".
    // Two requests of one pixel count but other points (44 x 1, 22 x 2) are two images.
    static QString cacheKey(VornAppIdentity identity, double pointSize, double scale, bool asTemplate);
    static bool isTemplate(const QImage &image);

    // An n x n image of the emblem in `tone`, transparent where nothing is drawn; null when n is out
    // of range.
    static QImage drawnImage(VornAppIdentity identity, int pixels, const VornEmblemTone &tone);
};

} // namespace vorn
