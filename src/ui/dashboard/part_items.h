/*
 * Offers the limit bar's and the coin's painters to QML as items. The setters go through
 * PaintedPart::set(), which writes straight into the painter the item holds. A real change
 * schedules a repaint and emits the one shared signal, and paint() later reads the same fields.
 * The item therefore has no second copy of its state to keep in step.
 */
#pragma once

#include "ui/dashboard/allowance.h"
#include "ui/dashboard/assign.h"
#include "ui/dashboard/limit_gauges.h"

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::dashboard {

// A painted part whose properties repaint it only when they change.
class PaintedPart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QQuickPaintedItem::QQuickPaintedItem;

signals:
    // One signal notifies for all properties of a subclass, so changing one makes QML read the
    // bindings on the others again too.
    void changed();

protected:
    // T is deduced from both arguments, so the field and the value must have exactly the same
    // type.
    template<class T>
    void set(T &field, const T &value)
    {
        // The field already holds the new value when changed() is emitted, so a handler that calls
        // the getter sees it.
        if (assign(field, value)) {
            // update() only schedules the painting, so several properties set in a row share one
            // repaint.
            update();
            emit changed();
        }
    }
};

// The limit bar as a QML item, 34 high; LimitBar.qml gives it the theme's colours.
class LimitBarItem : public PaintedPart {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY changed)
    Q_PROPERTY(QVariantList marks READ marks WRITE setMarks NOTIFY changed)
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY changed)
    Q_PROPERTY(QColor track READ track WRITE setTrack NOTIFY changed)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY changed)
public:
    explicit LimitBarItem(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    int value() const { return m_bar.value; }
    void setValue(int v) { set(m_bar.value, v); }
    int limit() const { return m_bar.limit; }
    void setLimit(int v) { set(m_bar.limit, v); }
    QVariantList marks() const;
    // Marks and labels belong together by index but are set separately. Either order works: a mark
    // whose label has not come yet is drawn with an empty one.
    void setMarks(const QVariantList &v);
    QStringList labels() const { return m_bar.labels; }
    void setLabels(const QStringList &v) { set(m_bar.labels, v); }
    QColor primary() const { return m_bar.primary; }
    void setPrimary(const QColor &v) { set(m_bar.primary, v); }
    QColor track() const { return m_bar.track; }
    void setTrack(const QColor &v) { set(m_bar.track, v); }
    QColor lineColor() const { return m_bar.line; }
    void setLineColor(const QColor &v) { set(m_bar.line, v); }
    QColor labelColor() const { return m_bar.label; }
    void setLabelColor(const QColor &v) { set(m_bar.label, v); }

private:
    // Holds everything the item shows; the getters and setters work directly on its fields.
    LimitBarPainter m_bar;
};

// A coin's disc as a QML item. It reaches `overhang` beyond the disc on every side for the glow:
// lay it out with negative margins of that size round the disc.
class CoinFace : public PaintedPart {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available WRITE setAvailable NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY changed)
    Q_PROPERTY(QColor spent READ spent WRITE setSpent NOTIFY changed)
    Q_PROPERTY(QColor spentBorder READ spentBorder WRITE setSpentBorder NOTIFY changed)
    Q_PROPERTY(double overhang READ overhang CONSTANT)
public:
    explicit CoinFace(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    bool available() const { return m_coin.available; }
    void setAvailable(bool v) { set(m_coin.available, v); }
    QColor primary() const { return m_coin.primary; }
    void setPrimary(const QColor &v) { set(m_coin.primary, v); }
    QColor spent() const { return m_coin.spent; }
    void setSpent(const QColor &v) { set(m_coin.spent, v); }
    QColor spentBorder() const { return m_coin.spentBorder; }
    void setSpentBorder(const QColor &v) { set(m_coin.spentBorder, v); }
    // The same constant is the inset in paint(), so the margins laid out from it and the drawn
    // disc agree. A disc 40 wide needs an item of 40 plus twice this value.
    double overhang() const { return CoinPainter::kGlow; }

private:
    CoinPainter m_coin;
};

} // namespace corvane::ui::dashboard
