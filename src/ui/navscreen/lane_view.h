#pragma once

#include "nav/lane_choice.h"

#include <QPainter>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QVariantList>

namespace corvane::ui {

// Paints the lanes of `choice` into a box of `size` with the vehicle at `along`: each lane filled
// by its role, the lane lines and each lane's arrow.
void paintLaneView(QPainter &painter, const nav::LaneChoice &choice, double along, QSizeF size);

// The perspective lane drawing of the lane strip. Its width follows the lane count; it repaints on
// every change, so the dashes move as the vehicle advances.
class LaneView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList arrows READ arrows WRITE setArrows NOTIFY changed)
    Q_PROPERTY(QVariantList allowed READ allowed WRITE setAllowed NOTIFY changed)
    Q_PROPERTY(QVariantList preferred READ preferred WRITE setPreferred NOTIFY changed)
    Q_PROPERTY(double along READ along WRITE setAlong NOTIFY changed)
public:
    explicit LaneView(QQuickItem *parent = nullptr);

    QStringList arrows() const { return m_choice.arrows; }
    void setArrows(const QStringList &arrows);
    QVariantList allowed() const;
    void setAllowed(const QVariantList &allowed);
    QVariantList preferred() const;
    void setPreferred(const QVariantList &preferred);
    double along() const { return m_along; }
    void setAlong(double along);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void touched();

    nav::LaneChoice m_choice;
    double m_along = 0;
};

} // namespace corvane::ui
