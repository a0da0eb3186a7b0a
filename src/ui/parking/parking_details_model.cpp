/*
 * Presents the cached parking record of a road stop as values that QML binds to. Both models run
 * refresh() when the stop id changes and whenever ParkingCache reports a change, then emit one
 * shared updated signal that makes QML read every property again. The details model keeps a
 * snapshot of the record in m_info, and its getters derive their texts from that snapshot, giving
 * empty or neutral values without one. Editing starts from the same snapshot and hands a prepared
 * report to the form.
 */
#include "ui/parking/parking_details_model.h"

#include "i18n/tr.h"
#include "parking/parking_cache.h"
#include "parking/parking_texts.h"
#include "ui/parking/parking_ui.h"
#include "ui/parking/report_form_model.h"

namespace corvane::ui::parking {

using namespace corvane::parking;

OccupancyDotModel::OccupancyDotModel(QObject *parent)
    : QObject(parent)
{
    connect(&ParkingCache::instance(), &Observable::changed, this, &OccupancyDotModel::refresh);
}

void OccupancyDotModel::setStopId(const QString &id)
{
    if (id == m_stopId)
        return;
    m_stopId = id;
    refresh();
}

// Without a status this passes an empty string and gets the red fallback, so the colour means
// something only while shown() is true.
QColor OccupancyDotModel::color() const { return occupancyColor(m_status.value_or(QString())); }

void OccupancyDotModel::refresh()
{
    // Asked even when nothing is cached for the stop, unlike ParkingDetailsModel, which asks only
    // once it has a record.
    ParkingInfo::wantOccupancy(m_stopId);
    const auto info = ParkingInfo::forStop(m_stopId);
    const auto now = info ? info->occupancyNow() : std::nullopt;
    m_status = now ? std::optional(now->status) : std::nullopt;
    m_text = now ? occupancyText(*now) : QString();
    emit updated();
}

ParkingDetailsModel::ParkingDetailsModel(QObject *parent)
    : QObject(parent)
{
    connect(&ParkingCache::instance(), &Observable::changed, this, &ParkingDetailsModel::refresh);
}

void ParkingDetailsModel::setStopId(const QString &id)
{
    if (id == m_stopId)
        return;
    m_stopId = id;
    refresh();
}

void ParkingDetailsModel::setSender(ParkingSender *sender)
{
    m_sender = sender;
    emit updated();
}

void ParkingDetailsModel::setScreenHeight(qreal h)
{
    if (h == m_screenHeight)
        return;
    m_screenHeight = h;
    emit updated();
}

void ParkingDetailsModel::refresh()
{
    m_info = ParkingInfo::forStop(m_stopId);
    if (m_info)
        ParkingInfo::wantOccupancy(m_stopId, std::chrono::seconds(60));
    emit updated();
}

bool ParkingDetailsModel::occupancyShown() const { return m_info && m_info->occupancyNow(); }

QColor ParkingDetailsModel::occupancyColor() const
{
    const auto now = m_info ? m_info->occupancyNow() : std::nullopt;
    // The member function hides the free one of the same name, so the call must be qualified. Here
    // `parking` means corvane::ui::parking; occupancyText below lives in corvane::parking and
    // needs the full path.
    return parking::occupancyColor(now ? now->status : QString());
}

QString ParkingDetailsModel::occupancyText() const
{
    const auto now = m_info ? m_info->occupancyNow() : std::nullopt;
    return now ? corvane::parking::occupancyText(*now) : QString();
}

QString ParkingDetailsModel::roadText() const { return m_info ? m_info->roadText().value_or(QString()) : QString(); }

QStringList ParkingDetailsModel::amenities() const
{
    QStringList keys;
    if (m_info)
        for (Amenity a : m_info->amenities)
            keys << amenityKey(a);
    return keys;
}

// Unknown facts are skipped before joining, so no stray separator appears. No fee text, capacity
// 40 and hours "24/7" give "40 места за камиони · денонощно".
QString ParkingDetailsModel::factsLine() const
{
    if (!m_info)
        return {};
    QStringList parts;
    if (auto fee = feeText(*m_info))
        parts << *fee;
    if (m_info->capacity)
        parts << i18n::tr(QStringLiteral("{n} места за камиони"), {{QStringLiteral("n"), qint64(*m_info->capacity)}});
    if (m_info->openingHours)
        parts << (*m_info->openingHours == u"24/7" ? i18n::tr(QStringLiteral("денонощно")) : *m_info->openingHours);
    return parts.join(QStringLiteral(" · "));
}

QString ParkingDetailsModel::factsIcon() const
{
    // The fee has three states: unset is unknown, which differs from a known false, meaning free.
    if (!m_info || !m_info->fee)
        return QStringLiteral("info");
    return *m_info->fee ? QStringLiteral("euro") : QStringLiteral("money_off");
}

QString ParkingDetailsModel::dataByText() const
{
    if (!m_info || m_info->dataBy.isEmpty())
        return {};
    return i18n::tr(QStringLiteral("Данни: {by}"), {{QStringLiteral("by"), m_info->dataBy.join(QStringLiteral(", "))}});
}

QString ParkingDetailsModel::editText() const
{
    if (m_info && (m_info->reported || m_info->pending))
        return i18n::tr(QStringLiteral("Поправи удобствата и цената"));
    return i18n::tr(QStringLiteral("Кажи какво има тук"));
}

ParkingReport ParkingDetailsModel::editReport() const { return m_info ? ParkingReport::about(*m_info) : ParkingReport{}; }

QString ParkingDetailsModel::editTitle() const { return m_info ? parkingTitle(*m_info) : QString(); }

void ParkingDetailsModel::edit(QQuickItem *from)
{
    if (!canEdit() || !from)
        return;
    // The sender is copied, so an open form does not depend on the ParkingSender object. With no
    // sender the form still opens, and submitting shows an error.
    ReportSender send = m_sender ? m_sender->send : ReportSender{};
    detachReport(showParkingReport(from, false, editReport(), std::move(send), editTitle()));
}

} // namespace corvane::ui::parking
