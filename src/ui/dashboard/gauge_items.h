#pragma once

#include "ui/dashboard/gauge_painters.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::dashboard {

// The progress ring as a QML item. The item reaches `overhang` beyond the ring's square on every
// side, so the tick marks outside the ring are not cut off: lay it out with negative margins of
// that size around the square.
class RingGauge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor track READ track WRITE setTrack NOTIFY changed)
    Q_PROPERTY(int ticks READ ticks WRITE setTicks NOTIFY changed)
    Q_PROPERTY(double overhang READ overhang CONSTANT)
public:
    static constexpr double kOverhang = 10;

    explicit RingGauge(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double progress() const { return m_ring.progress; }
    void setProgress(double v) { set(&RingPainter::progress, v); }
    double strokeWidth() const { return m_ring.strokeWidth; }
    void setStrokeWidth(double v) { set(&RingPainter::strokeWidth, v); }
    QColor color() const { return m_ring.color; }
    void setColor(const QColor &v) { set(&RingPainter::color, v); }
    QColor track() const { return m_ring.track; }
    void setTrack(const QColor &v) { set(&RingPainter::track, v); }
    int ticks() const { return m_ring.ticks; }
    void setTicks(int v) { set(&RingPainter::ticks, v); }
    double overhang() const { return kOverhang; }

signals:
    void changed();

private:
    // Takes a painter with one field changed; draws again only when the painter says so.
    template<class T>
    void set(T RingPainter::*field, const T &value)
    {
        RingPainter next = m_ring;
        next.*field = value;
        const bool repaint = next.needsRepaint(m_ring);
        m_ring = next;
        if (repaint) {
            update();
            emit changed();
        }
    }
    RingPainter m_ring;
};

// The extracting view's turning arc as a QML item.
class SweepGauge : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor track READ track WRITE setTrack NOTIFY changed)
public:
    explicit SweepGauge(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    double phase() const { return m_sweep.phase; }
    void setPhase(double v) { set(&SweepPainter::phase, v); }
    QColor color() const { return m_sweep.color; }
    void setColor(const QColor &v) { set(&SweepPainter::color, v); }
    QColor track() const { return m_sweep.track; }
    void setTrack(const QColor &v) { set(&SweepPainter::track, v); }

signals:
    void changed();

private:
    template<class T>
    void set(T SweepPainter::*field, const T &value)
    {
        SweepPainter next = m_sweep;
        next.*field = value;
        const bool repaint = next.needsRepaint(m_sweep);
        m_sweep = next;
        if (repaint) {
            update();
            emit changed();
        }
    }
    SweepPainter m_sweep;
};

} // namespace corvane::ui::dashboard
