#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

class QPainter;

// The weekly allowances as coins and the days up to the latest start of the weekly rest.
namespace corvane::ui::dashboard {

// One coin of an allowance row: still available, or spent and labelled with the day it went.
struct CoinView {
    bool available = true;
    std::optional<QString> usedOn; // spent coins only, and only while labels last
    bool operator==(const CoinView &) const = default;
};
// `count` coins of which the first `left` are available; the spent ones take the newest of the
// `used` labels (oldest first), one each, in order.
QList<CoinView> coinsFor(int count, int left, const QStringList &used);

// A coin's disc: available, a primary disc darkening to its rim with a primary border and glow;
// spent, a flat disc with a faint border and no glow. The disc fills `size`; the glow reaches
// kGlow beyond it, so the caller leaves that room round it.
struct CoinPainter {
    static constexpr double kGlow = 10;
    bool available = true;
    QColor primary;
    QColor spent;       // the spent disc's fill
    QColor spentBorder; // and its border

    void paint(QPainter &painter, QSizeF size) const;
};

// The seven days from today up to the weekly rest's latest start.
struct DayCell {
    enum class Kind { before, deadline, after };
    QDate date;
    Kind kind = Kind::before;
    bool operator==(const DayCell &) const = default;
};
struct DayStripView {
    enum class Accent { green, orange, red };
    int minutesLeft = 0; // whole minutes to the deadline, cut toward zero; negative once passed
    Accent accent = Accent::green;
    QList<DayCell> cells; // today first
    bool operator==(const DayStripView &) const = default;
};
// The cells are the seven calendar dates from today in `zone`, so a change of daylight-saving
// time inside the week moves no cell off its day. The accent is green above a day, orange above
// six hours, red from six hours down.
DayStripView dayStrip(const QDateTime &now, const QDateTime &deadline, const QTimeZone &zone);
QColor accentColor(DayStripView::Accent accent);

} // namespace corvane::ui::dashboard
