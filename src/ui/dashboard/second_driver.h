#pragma once

#include "tacho/tacho_service.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The page of the crew's second driver, and the sheet with the rules behind a dashboard card.
namespace corvane::ui::dashboard {

// What the second driver's page shows: the notice while no card is reported in slot 2, the name
// ("—" without a card or a name) and, whenever the two-week driving is known, its donut.
struct SecondDriverView {
    static constexpr int kTwoWeekLimit = 5400;
    bool noCard = true;
    QString name;
    std::optional<int> twoWeekUsed;
    int twoWeekLeft = 0; // the limit less the used minutes, at least 0
    bool operator==(const SecondDriverView &) const = default;
};
SecondDriverView secondDriverView(std::optional<bool> card2, const std::optional<QString> &driver2,
                                  std::optional<int> twoWeekMin);

// The second driver's page over the tachograph service. Event-loop thread only.
class SecondDriverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TachoService.
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(bool noCard READ noCard NOTIFY updated)
    Q_PROPERTY(QString name READ name NOTIFY updated)
    Q_PROPERTY(bool hasTwoWeek READ hasTwoWeek NOTIFY updated)
    Q_PROPERTY(int twoWeekUsed READ twoWeekUsed NOTIFY updated)
    Q_PROPERTY(int twoWeekLeft READ twoWeekLeft NOTIFY updated)
    Q_PROPERTY(int twoWeekLimit READ twoWeekLimit CONSTANT)
public:
    explicit SecondDriverModel(QObject *parent = nullptr);

    QObject *service() const;
    void setService(QObject *service);
    bool noCard() const { return m_view.noCard; }
    QString name() const { return m_view.name; }
    bool hasTwoWeek() const { return m_view.twoWeekUsed.has_value(); }
    int twoWeekUsed() const { return m_view.twoWeekUsed.value_or(0); }
    int twoWeekLeft() const { return m_view.twoWeekLeft; }
    int twoWeekLimit() const { return SecondDriverView::kTwoWeekLimit; }

signals:
    void serviceChanged();
    void updated();

private:
    void refresh();
    QPointer<tacho::TachoService> m_service;
    QMetaObject::Connection m_listener;
    SecondDriverView m_view;
};

// Opens the rules sheet over the window of `context` with `title` and one bullet row per line,
// and returns at once; the sheet goes away when it is closed. Null when it cannot open.
QObject *showRules(QQuickItem *context, const QString &title, const QStringList &lines);

// showRules for QML: Rules.show(item, title, lines).
class Rules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void show(QQuickItem *context, const QString &title, const QStringList &lines);
};

} // namespace corvane::ui::dashboard
