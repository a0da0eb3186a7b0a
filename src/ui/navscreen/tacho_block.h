#pragma once

#include "core/clock.h"
#include "tacho/live_times.h"
#include "tacho/tacho_service.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

// The tachograph block of the navigation panel: the driver's most pressing driving-time figure.
namespace corvane::ui::navtacho {

inline constexpr QRgb kGreen = 0xFF66BB6A;
inline constexpr QRgb kBlue = 0xFF42A5F5;
inline constexpr QRgb kOrange = 0xFFFFA726;
inline constexpr QRgb kRed = 0xFFEF5350;

// A small icon with its text.
struct Figure {
    QString icon;
    QString text;
    bool operator==(const Figure &) const = default;
};

struct Block {
    bool resting = false;
    QString main;    // the figure in hours and minutes
    QString caption; // "почивка" or "каране"
    QString icon;
    double bar = 0;  // 0..1
    QColor color;
    QList<Figure> figures; // in order; the narrow block shows the first two
};

// "HH:MM" of the moment `minutes` from now in the local zone, followed by " +n" when it falls n
// calendar days after today.
QString clockIn(int minutes, const Clock &clock);

// The block from the service's values, or none: not linked, no poll within the last 180 s, or no
// remaining times. Resting while a rest runs and nothing was driven since the last break.
std::optional<Block> block(tacho::TachoLink link, const std::optional<QDateTime> &lastPollAt,
                           const tacho::TimesRemaining *remaining, const tacho::TimesAccumulated *accumulated,
                           const Clock &clock);
std::optional<Block> block(const tacho::TachoService &service, const Clock &clock);

} // namespace corvane::ui::navtacho

namespace corvane::ui {

// The tachograph block's display values over the tachograph service, rebuilt when the service
// changes and at every rebuild of the screen (`refresh`), so the age of the last poll is measured
// each time. Without a service or with a stale link it is not shown and takes no space.
class TachoBlockModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(bool resting READ resting NOTIFY updated)
    Q_PROPERTY(QString main READ main NOTIFY updated)
    Q_PROPERTY(QString caption READ caption NOTIFY updated)
    Q_PROPERTY(QString icon READ icon NOTIFY updated)
    Q_PROPERTY(double bar READ bar NOTIFY updated)
    Q_PROPERTY(QColor color READ color NOTIFY updated)
    // [{icon, text}] in order.
    Q_PROPERTY(QVariantList figures READ figures NOTIFY updated)
public:
    explicit TachoBlockModel(QObject *parent = nullptr);

    void setService(tacho::TachoService *service, const Clock *clock = nullptr);
    void refresh();

    bool shown() const { return m_block.has_value(); }
    bool resting() const { return m_block && m_block->resting; }
    QString main() const { return m_block ? m_block->main : QString(); }
    QString caption() const { return m_block ? m_block->caption : QString(); }
    QString icon() const { return m_block ? m_block->icon : QString(); }
    double bar() const { return m_block ? m_block->bar : 0.0; }
    QColor color() const { return m_block ? m_block->color : QColor(); }
    QVariantList figures() const;

signals:
    void updated();

private:
    QPointer<tacho::TachoService> m_service;
    const Clock *m_clock = nullptr;
    std::optional<navtacho::Block> m_block;
};

} // namespace corvane::ui
