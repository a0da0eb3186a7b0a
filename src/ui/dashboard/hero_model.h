#pragma once

#include "ui/dashboard/hero_view.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::dashboard {

// The remaining-time hero over the tachograph service: the ring's view and tiles, or what stands
// in for them while no times have come, the link line and the ring's diameter. It reads the
// service afresh whenever the service changes or refresh() is called (the tiles' clock times move
// with the time of day). Event-loop thread only.
class HeroModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TachoService.
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(double ringSize READ ringSize WRITE setRingSize NOTIFY updated)
    Q_PROPERTY(double diameter READ diameter NOTIFY updated)

    Q_PROPERTY(bool hasView READ hasView NOTIFY updated)
    Q_PROPERTY(QString icon READ icon NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString value READ value NOTIFY updated)
    Q_PROPERTY(QString caption READ caption NOTIFY updated)
    Q_PROPERTY(double progress READ progress NOTIFY updated)
    Q_PROPERTY(QColor color READ color NOTIFY updated)
    Q_PROPERTY(int ticks READ ticks NOTIFY updated)
    // [{icon, value, caption, color}]; color is undefined where the tile has none.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY updated)

    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QString waitingIcon READ waitingIcon NOTIFY updated)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY updated)

    Q_PROPERTY(QString linkIcon READ linkIcon NOTIFY updated)
    Q_PROPERTY(QString linkText READ linkText NOTIFY updated)
    Q_PROPERTY(QColor linkColor READ linkColor NOTIFY updated)
    Q_PROPERTY(QString linkTime READ linkTime NOTIFY updated)
public:
    static constexpr double kMinDiameter = 150;
    static constexpr double kMaxDiameter = 320;

    explicit HeroModel(QObject *parent = nullptr);

    QObject *service() const;
    void setService(QObject *service);
    void setService(tacho::TachoService *service);
    double ringSize() const { return m_ringSize; }
    void setRingSize(double size);
    double diameter() const;

    const std::optional<HeroView> &view() const { return m_view; }
    bool hasView() const { return m_view.has_value(); }
    QString icon() const { return m_view ? m_view->icon : QString(); }
    QString title() const { return m_view ? m_view->title : QString(); }
    QString value() const { return m_view ? m_view->value : QString(); }
    QString caption() const { return m_view ? m_view->caption : QString(); }
    double progress() const;
    QColor color() const { return m_view ? m_view->color : QColor(); }
    int ticks() const { return m_view ? m_view->ticks : 0; }
    QVariantList tiles() const;

    bool busy() const { return m_waiting.busy; }
    QString waitingIcon() const { return m_waiting.icon; }
    QString waitingText() const { return m_waiting.text; }

    QString linkIcon() const { return m_link.icon; }
    QString linkText() const { return m_link.text; }
    QColor linkColor() const { return m_link.color; }
    QString linkTime() const { return m_link.time; }

    Q_INVOKABLE void refresh();

signals:
    void serviceChanged();
    void updated();

private:
    QPointer<tacho::TachoService> m_service;
    QMetaObject::Connection m_listener;
    double m_ringSize = 250;
    std::optional<HeroView> m_view;
    HeroWaiting m_waiting;
    LinkLineView m_link;
};

} // namespace corvane::ui::dashboard
