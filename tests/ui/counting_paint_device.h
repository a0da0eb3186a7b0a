/*
 * Lets a QPainter run against a target without pixels: the device reports a size at 96 dpi and
 * hands out its engine, and the engine adds up the draw calls that reach it. The counters sit in
 * the engine and are not reset by begin(), so a count covers everything painted on one device, and
 * a fresh count needs a new device.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>

#include <memory>

namespace corvane::test {

// A paint device that draws nothing and counts what a painter asks of it: one step per line,
// rectangle, path, polygon, ellipse and text item. Tests that a painter's work stays within what
// its width can show count these instead of timing it.
class CountingPaintDevice : public QPaintDevice {
public:
    CountingPaintDevice(int width, int height) : m_width(width), m_height(height), m_engine(new Engine) {}
    ~CountingPaintDevice() override = default;

    // The device owns the engine and returns the same one each time, so the counts can still be
    // read after painting ends.
    QPaintEngine *paintEngine() const override { return m_engine.get(); }
    qint64 lines() const { return m_engine->lines; }
    qint64 steps() const { return m_engine->lines + m_engine->shapes + m_engine->texts; }
    qint64 texts() const { return m_engine->texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            // Millimetres at 96 dots per 25.4 mm, in whole numbers: 960 wide gives 254, and 100
            // gives 26, cut from 26.46.
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // A ratio of 1 in the fixed-point form Qt expects for this metric.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        // Claims every feature, so that QPainter passes its calls on instead of emulating them
        // with other primitives, which would change the counts.
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++shapes; }
        // One call can carry many lines, so the count is added, not one per call.
        void drawLines(const QLineF *, int count) override { lines += count; }
        void drawLines(const QLine *, int count) override { lines += count; }
        void drawRects(const QRectF *, int count) override { shapes += count; }
        void drawRects(const QRect *, int count) override { shapes += count; }
        void drawPath(const QPainterPath &) override { ++shapes; }
        // Counts once, whatever its number of points.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++shapes; }
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override { ++shapes; }
        void drawEllipse(const QRectF &) override { ++shapes; }
        void drawEllipse(const QRect &) override { ++shapes; }
        void drawTextItem(const QPointF &, const QTextItem &) override { ++texts; }
        qint64 lines = 0;
        qint64 shapes = 0;
        qint64 texts = 0;
    };

    int m_width;
    int m_height;
    std::unique_ptr<Engine> m_engine;
};

} // namespace corvane::test
