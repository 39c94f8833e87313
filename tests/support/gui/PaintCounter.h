/*
 * Lets a test paint into a device without pixels and read how much text work was done. A QPainter
 * opened on the device asks paintEngine() for the Engine, whose updateState and drawTextItem raise
 * the counters while the other drawing calls do nothing. Engine and device share one Counts, which
 * accumulates over successive paints since nothing resets it.
 */
#pragma once

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QTextItem>

#include <memory>

namespace vorn::test {

// A surface that draws nothing and counts what a painter hands it: the fonts it changes to and the
// texts it draws. Its resolution is the screen's, so text is laid out as on screen.
class PaintCounter : public QPaintDevice {
public:
    struct Counts {
        int fontChanges = 0;
        int texts = 0;
    };

    explicit PaintCounter(QSize size) : size_(size), engine_(std::make_unique<Engine>(counts_)) {}
    ~PaintCounter() override = default;

    QPaintEngine *paintEngine() const override { return engine_.get(); }
    const Counts &counts() const { return counts_; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // Needs a running QGuiApplication with a primary screen, as the DPI cases read from it.
        const QScreen *screen = QGuiApplication::primaryScreen();
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX:
        case PdmPhysicalDpiX: return qRound(screen->logicalDotsPerInchX());
        case PdmDpiY:
        case PdmPhysicalDpiY: return qRound(screen->logicalDotsPerInchY());
        case PdmDepth: return 32;
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Claiming all features keeps QPainter from emulating missing ones by other drawing calls.
        explicit Engine(Counts &counts) : QPaintEngine(AllFeatures), counts_(counts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &changed) override
        {
            // QPainter passes on state changes when it next draws, so two setFont calls with no
            // drawing between them count as one change.
            if (changed.state() & DirtyFont) {
                ++counts_.fontChanges;
            }
        }
        // Counts text items, not strings: a string mixing scripts can arrive as several.
        void drawTextItem(const QPointF &, const QTextItem &) override { ++counts_.texts; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        Type type() const override { return User; }

    private:
        Counts &counts_;
    };

    QSize size_;
    // Declared before engine_ because the engine keeps a reference to it: it is initialised first
    // and destroyed last.
    Counts counts_;
    std::unique_ptr<Engine> engine_;
};

} // namespace vorn::test
