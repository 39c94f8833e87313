/*
 * Finds the drawing for an identity and renders it into a square transparent image. image() works
 * out the pixel count, looks in a shared cache and, on a miss, draws through drawnImage() and
 * stores the result; pngData() takes the same drawing path but bypasses the cache. The cache's
 * mutex is held for lookups and insertions, never while drawing.
 */
#include "VornKit/UI/Emblems/VornEmblemRenderer.h"

#include "VornKit/UI/Emblems/VornEmblemArtworkMedia.h"
#include "VornKit/UI/Emblems/VornEmblemArtworkProductivity.h"
#include "VornKit/UI/Emblems/VornEmblemArtworkSystemNet.h"
#include "VornKit/UI/Emblems/VornFlatDraw.h"

#include <QBuffer>
#include <QCache>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

const char *const templateTextKey = "VornTemplate";

// Costs are in KiB: the cache is bound by the bytes its images hold, not their count, so a few large
// emblems a caller dropped cannot hold hundreds of megabytes.
struct ImageCache {
    // Needed for lookups too, since QCache::object() reorders the entries by last use.
    QMutex mutex;
    QCache<QString, QImage> images{static_cast<qsizetype>(VornEmblemRenderer::cacheBudgetBytes / 1024)};
};

// Rounds up so that small images are not counted as free: 44 x 44 pixels at 4 bytes are 7744
// bytes, which cost 8.
qsizetype kibibytes(const QImage &image)
{
    return std::max<qsizetype>(1, (image.sizeInBytes() + 1023) / 1024);
}

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

void drawStudioScreen(QPainter &painter, const VornEmblemTone &tone)
{
    VornFlatDraw::displayFrame(painter, tone);
    VornFlatDraw::fill(painter, VornFlatDraw::polygon({{44, 36.5}, {60, 44.5}, {44, 52.5}}), tone.primary());
    VornFlatDraw::fill(painter, VornFlatDraw::circle(31, 33.5, 3.2), tone.accent());
}

// The points and scale a request is drawn at.
double drawnPoints(double pointSize)
{
    // NaN is tested first because std::max(NaN, 10.0) returns NaN. Infinity passes through here
    // and is turned down by pixelCount().
    return std::isnan(pointSize) ? 10 : std::max(pointSize, 10.0);
}

double drawnScale(double scale)
{
    return std::isnan(scale) ? 3 : std::clamp(scale, 1.0, 3.0);
}

} // namespace

bool VornEmblemRenderer::drawFlatEmblem(VornAppIdentity identity, QPainter &painter, const VornEmblemTone &tone)
{
    // The groups are asked in turn, which relies on one that returns false having drawn nothing.
    if (VornEmblemArtworkProductivity::draw(identity, painter, tone)) {
        return true;
    }
    if (identity == VornAppIdentity::vornStudio) {
        drawStudioScreen(painter, tone);
        return true;
    }
    if (VornEmblemArtworkMedia::draw(identity, painter, tone)) {
        return true;
    }
    return VornEmblemArtworkSystemNet::draw(identity, painter, tone);
}

QImage VornEmblemRenderer::drawnImage(VornAppIdentity identity, int pixels, const VornEmblemTone &tone)
{
    if (pixels <= 0 || pixels > maximumPixels) {
        return {};
    }
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    // A new QImage holds uninitialised memory, so it must be cleared before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    VornFlatDraw::applyDrawingSpace(painter, pixels);
    drawFlatEmblem(identity, painter, tone);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

int VornEmblemRenderer::pixelCount(double pointSize, double scale)
{
    // 22 points at scale 2 give 44 pixels, 10 at 1 are raised from 10 to 16, and 2000 at 3 give
    // 6000, over the limit, so 0. The limit is checked before the cast, as converting a double
    // that does not fit an int is undefined.
    const double pixels = std::round(drawnPoints(pointSize) * drawnScale(scale));
    if (!std::isfinite(pixels) || pixels > maximumPixels) {
        return 0;
    }
    return std::max(static_cast<int>(pixels), 16);
}

QString VornEmblemRenderer::cacheKey(VornAppIdentity identity, double pointSize, double scale, bool asTemplate)
{
    return QStringLiteral("%1_%2pt_x%3_%4")
        .arg(QLatin1String(identity.rawValue().data(), static_cast<qsizetype>(identity.rawValue().size())))
        .arg(QString::number(drawnPoints(pointSize), 'g', 12), QString::number(drawnScale(scale), 'g', 12),
             asTemplate ? QStringLiteral("tpl") : QStringLiteral("glass"));
}

bool VornEmblemRenderer::isTemplate(const QImage &image)
{
    return image.text(QString::fromLatin1(templateTextKey)) == QStringLiteral("1");
}

QImage VornEmblemRenderer::image(VornAppIdentity identity, double pointSize, double scale, bool asTemplate)
{
    const int pixels = pixelCount(pointSize, scale);
    if (pixels == 0) {
        return {};
    }
    const QString key = cacheKey(identity, pointSize, scale, asTemplate);
    auto &cache = imageCache();
    {
        const QMutexLocker lock(&cache.mutex);
        if (const QImage *cached = cache.images.object(key)) {
            // Copied while the lock is held; after that another thread's insertion could evict and
            // delete the cached image.
            return *cached;
        }
    }
    // Drawn outside the lock, so threads asking for different emblems do not wait on each other;
    // when two draw the same key, the first stored wins and both return it.
    QImage drawn = drawnImage(identity, pixels, VornEmblemTone::whiteGlass());
    if (drawn.isNull()) {
        return {};
    }
    // Uses the real pixel count, not the scale asked for: 10 points at scale 1 are drawn at 16
    // pixels, and a ratio of 1.6 keeps them 10 points wide.
    drawn.setDevicePixelRatio(pixels / drawnPoints(pointSize));
    // Marked before it is stored, so cached copies carry the text that isTemplate() reads.
    if (asTemplate) {
        drawn.setText(QString::fromLatin1(templateTextKey), QStringLiteral("1"));
    }
    const QMutexLocker lock(&cache.mutex);
    if (const QImage *cached = cache.images.object(key)) {
        return *cached;
    }
    // The cache owns the new image and deletes it at once if it costs too much, so the local one
    // is returned.
    cache.images.insert(key, new QImage(drawn), kibibytes(drawn)); // one larger than the budget is not kept
    return drawn;
}

qint64 VornEmblemRenderer::cachedBytes()
{
    auto &cache = imageCache();
    const QMutexLocker lock(&cache.mutex);
    return static_cast<qint64>(cache.images.totalCost()) * 1024;
}

std::optional<QByteArray> VornEmblemRenderer::pngData(VornAppIdentity identity, int pixelSize)
{
    const QImage drawn = drawnImage(identity, pixelSize, VornEmblemTone::whiteGlass());
    if (drawn.isNull()) {
        return std::nullopt;
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!drawn.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return data;
}

} // namespace vorn
