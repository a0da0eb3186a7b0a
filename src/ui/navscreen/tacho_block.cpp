/*
 * Turns the tachograph's remaining and accumulated times into one display block: either the
 * running rest or the driving time left before a pause is due. block() first turns away old or
 * incomplete data, then picks resting() or driving(), which fill in the text, bar, colour and
 * figures. TachoBlockModel keeps that result and rebuilds it in refresh(), so its getters read the
 * last result and not the service.
 */
#include "ui/navscreen/tacho_block.h"

#include "i18n/tr.h"
#include "nav/time_format.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/navigation/nav_texts.h"

#include <QVariantMap>

#include <algorithm>

namespace corvane::ui::navtacho {

namespace {

constexpr qint64 kFreshMs = 180'000;
constexpr int kFullDriveMin = 270; // 4 h 30 min
constexpr int kWorkPauseMin = 45;

// A pause or a rest left: hours and minutes from an hour on, "{n}′" below, "—" when unknown.
QString shortMinutes(int minutes)
{
    if (minutes < 0)
        return QStringLiteral("—");
    if (minutes >= 60)
        return dashboard::hm(minutes);
    return QString::number(minutes) + QChar(0x2032);
}

Block resting(int rest, int left, const Clock &clock)
{
    Block b;
    b.resting = true;
    b.main = dashboard::hm(rest);
    b.caption = i18n::tr(QStringLiteral("почивка"));
    b.icon = QStringLiteral("hotel");
    // The bar is the share of the rest already taken: 30 minutes rested with 15 left gives 30/45,
    // about 0.67. A zero sum cannot be divided by, so a sum below 1 shows a full bar.
    b.bar = rest + left < 1 ? 1.0 : double(rest) / double(rest + left);
    b.color = QColor::fromRgba(left == 0 ? kGreen : kBlue);
    if (left > 0)
        b.figures << Figure{QStringLiteral("hourglass_bottom"), shortMinutes(left)};
    b.figures << (left == 0 ? Figure{QStringLiteral("play_arrow"), i18n::tr(QStringLiteral("карай"))}
                            : Figure{QStringLiteral("play_arrow"), clockIn(left, clock)});
    return b;
}

Block driving(const tacho::TimesRemaining &remaining, const tacho::TimesAccumulated *acc, const Clock &clock)
{
    const int toBreak = std::max(remaining.drivingToBreak, 0);
    int minutes = toBreak;
    int pause = remaining.breakMin;
    // The work limit takes over only when it is strictly nearer than the driving limit. With
    // workNoBreakLimit 360, workNoBreak 330 and toBreak 90, the block shows 30 minutes in orange
    // and a 45-minute pause.
    if (acc && acc->workNoBreakLimit > 0 && acc->workNoBreak >= 0 && acc->workNoBreakLimit - acc->workNoBreak < toBreak) {
        minutes = std::max(acc->workNoBreakLimit - acc->workNoBreak, 0);
        pause = kWorkPauseMin;
    }
    Block b;
    b.main = dashboard::hm(minutes);
    b.caption = i18n::tr(QStringLiteral("каране"));
    b.icon = QStringLiteral("timer");
    b.bar = std::clamp(double(minutes) / kFullDriveMin, 0.0, 1.0);
    b.color = QColor::fromRgba(minutes > 60 ? kGreen : minutes > 20 ? kOrange : kRed);
    b.figures << Figure{QStringLiteral("schedule"), clockIn(minutes, clock)}
              << Figure{QStringLiteral("local_cafe"), shortMinutes(pause)}
              << Figure{QStringLiteral("today"), dashboard::hm(remaining.dailyDrivingLeft)};
    return b;
}

} // namespace

QString clockIn(int minutes, const Clock &clock)
{
    // The minutes are added to the instant before the zone conversion, so midnight needs no
    // special case: 45 minutes from 23:30 gives "00:15 +1".
    const TimePoint at = clock.now() + std::chrono::minutes(minutes);
    const QString hm = navtext::clockOnly(toDateTime(at).toTimeZone(clock.localZone()));
    const int days = nav::daysFromToday(at, clock);
    return days > 0 ? hm + QStringLiteral(" +") + QString::number(days) : hm;
}

std::optional<Block> block(tacho::TachoLink link, const std::optional<QDateTime> &lastPollAt,
                           const tacho::TimesRemaining *remaining, const tacho::TimesAccumulated *accumulated,
                           const Clock &clock)
{
    if (link != tacho::TachoLink::connected || !lastPollAt || !remaining)
        return std::nullopt;
    // A poll exactly 180 s old already counts as too old.
    if (lastPollAt->msecsTo(clock.nowUtc()) >= kFreshMs)
        return std::nullopt;
    // A negative restLeft is raised to 0, which resting() shows in green as ready to drive.
    if (accumulated && accumulated->currentRest > 0 && accumulated->drivingSinceBreak == 0)
        return resting(accumulated->currentRest, std::max(remaining->restLeft, 0), clock);
    return driving(*remaining, accumulated, clock);
}

std::optional<Block> block(const tacho::TachoService &service, const Clock &clock)
{
    return block(service.link(), service.lastPollAt(), service.remaining().get(), service.accumulated().get(), clock);
}

} // namespace corvane::ui::navtacho

namespace corvane::ui {

TachoBlockModel::TachoBlockModel(QObject *parent) : QObject(parent) {}

void TachoBlockModel::setService(tacho::TachoService *service, const Clock *clock)
{
    // Without this the previous service would go on triggering refresh() after the switch.
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    m_service = service;
    m_clock = clock;
    if (service)
        connect(service, &Observable::changed, this, &TachoBlockModel::refresh);
    refresh();
}

void TachoBlockModel::refresh()
{
    // A destroyed service reads as null through the QPointer, so the next refresh clears the
    // block.
    m_block = m_service ? navtacho::block(*m_service, m_clock ? *m_clock : Clock::instance()) : std::nullopt;
    emit updated();
}

QVariantList TachoBlockModel::figures() const
{
    QVariantList out;
    if (m_block)
        for (const auto &f : m_block->figures)
            out << QVariantMap{{QStringLiteral("icon"), f.icon}, {QStringLiteral("text"), f.text}};
    return out;
}

} // namespace corvane::ui
