/*
 * Computes the values behind the gauges, coin rows and day strip. GaugeModel and CoinRowModel work
 * out their results on each read from the stored inputs, while DayStripModel stores its cells and
 * accent, since they depend on the clock and change only in refresh().
 */
#include "ui/dashboard/part_models.h"

#include "core/clock.h"
#include "ui/dashboard/allowance.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/dashboard/limit_gauges.h"

#include <QVariantMap>

namespace corvane::ui::dashboard {

double GaugeModel::share() const { return gaugeFill(m_used, m_limit).share; }

QColor GaugeModel::color() const { return gaugeFill(m_used, m_limit).color(m_primary, m_primaryOpacity); }

QString GaugeModel::usedText() const { return hm(m_used); }

QString GaugeModel::limitText() const { return hm(m_limit); }

QString GaugeModel::leftText() const { return hm(m_left); }

QVariantList CoinRowModel::coins() const
{
    QVariantList out;
    // A coin without a date label passes an empty string, so QML always finds the key.
    for (const CoinView &c : coinsFor(m_count, m_left, m_used))
        out << QVariantMap{{QStringLiteral("available"), c.available},
                           {QStringLiteral("usedOn"), c.usedOn.value_or(QString())}};
    return out;
}

void DayStripModel::setDeadline(const QDateTime &v)
{
    // An equal deadline is skipped only while there are cells. Without them refresh() runs again,
    // so setting an invalid deadline still emits updated().
    if (m_deadline == v && !m_cells.isEmpty())
        return;
    m_deadline = v;
    refresh();
}

void DayStripModel::refresh()
{
    m_cells.clear();
    // An invalid deadline leaves no cells and an invalid accent, and is announced like any other
    // result.
    if (!m_deadline.isValid()) {
        m_accent = QColor();
        emit updated();
        return;
    }
    const Clock &clock = Clock::instance();
    const DayStripView view = dayStrip(clock.nowUtc(), m_deadline, clock.localZone());
    const QStringList names = days();
    for (qsizetype i = 0; i < view.cells.size(); ++i) {
        const DayCell &cell = view.cells[i];
        const char *kind = cell.kind == DayCell::Kind::deadline ? "deadline"
                         : cell.kind == DayCell::Kind::before   ? "before"
                                                                : "after";
        // QDate counts weekdays from 1 for Monday, so Monday reads name 0. The first cell is the
        // one marked as today.
        m_cells << QVariantMap{{QStringLiteral("weekday"), names.value(cell.date.dayOfWeek() - 1)},
                               {QStringLiteral("day"), QString::number(cell.date.day())},
                               {QStringLiteral("kind"), QString::fromLatin1(kind)},
                               {QStringLiteral("today"), i == 0}};
    }
    m_accent = accentColor(view.accent);
    emit updated();
}

} // namespace corvane::ui::dashboard
