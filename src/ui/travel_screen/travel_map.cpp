/*
 * Works out what the travel map shows for a selection: which countries are highlighted, which
 * points are drawn, how each outline is filled and which box the camera should fit. The point
 * functions build on one another: _shown applies the selection, _drawn keeps the points with
 * coordinates and thins them, and pickBox joins those with country outlines. Shading takes the
 * largest day count and the highlight set as arguments, so a caller computes them once for all
 * outlines. The returned point pointers lead into the report's own list and are valid only while
 * that report stays alive and unchanged.
 */
#include "ui/travel_screen/travel_map.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace corvane::ui::travel {

using tacho::TravelPoint;
using tacho::TravelReport;

namespace {

constexpr QRgb kLow = 0xFF1F5673;
constexpr QRgb kHigh = 0xFF4FC3F7;
constexpr QRgb kNoData = 0xFF2A3138;

QColor blend(QRgb from, QRgb to, double t)
{
    // Each channel moves on its own and is rounded: t = 0 gives `from`, t = 1 gives `to`, and 0 to
    // 255 at t = 0.5 gives 128.
    const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)),
                  mix(qAlpha(from), qAlpha(to)));
}

} // namespace

bool sameTrip(const tacho::TravelTrip &a, const tacho::TravelTrip &b)
{
    return a.from == b.from && a.to == b.to && a.fromDate == b.fromDate && a.toDate == b.toDate;
}

std::optional<std::set<QString>> _highlight(const TravelReport &report, const TravelSelection &selection)
{
    if (selection.date) {
        std::set<QString> codes;
        // A date that the report lacks yields an empty set, not "no highlight", and _shade then
        // dims all the reported countries.
        if (const auto day = report.day(*selection.date)) {
            codes.insert(day->countries.begin(), day->countries.end());
            if (day->maybe)
                codes.insert(day->maybe->begin(), day->maybe->end());
        }
        return codes;
    }
    if (selection.trip) {
        std::set<QString> codes;
        for (const tacho::TravelShare &s : selection.trip->countries)
            codes.insert(s.code);
        return codes;
    }
    // A picked country gives no highlight set, so the other countries keep their full shades.
    return std::nullopt;
}

std::vector<const TravelPoint *> _shown(const TravelReport &report, const TravelSelection &selection, double zoom)
{
    std::vector<const TravelPoint *> out;
    // The selected UTC day as a span of epoch milliseconds: no date text made for every point.
    std::optional<std::pair<qint64, qint64>> day;
    if (selection.date) {
        // A date text that cannot be parsed leaves `day` unset, and the loop falls back to
        // comparing texts.
        const QDate d = selection.date->size() == 10 ? QDate::fromString(*selection.date, Qt::ISODate) : QDate();
        if (d.isValid()) {
            const qint64 start = QDateTime(d, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
            // The span is half open, so midnight belongs to the day it starts. UTC has no clock
            // changes, so 24 hours are right for any date.
            day = std::pair{start, start + 24 * 3600 * 1000};
        }
    }
    for (const TravelPoint &p : report.points) {
        bool take;
        if (day) {
            // A point without a valid time is given a value just before the span, which keeps it
            // out of the day.
            const qint64 ms = p.at.isValid() ? p.at.toMSecsSinceEpoch() : day->first - 1;
            take = ms >= day->first && ms < day->second;
        } else if (selection.date)
            take = p.date() == *selection.date;
        else if (selection.trip)
            take = p.at >= selection.trip->from && (!selection.trip->to || p.at <= *selection.trip->to);
        else if (selection.country)
            take = p.country == selection.country || p.countryLeft == selection.country;
        else
            take = zoom >= kPointsZoom;
        if (take)
            out.push_back(&p);
    }
    return out;
}

std::vector<const TravelPoint *> _drawn(const TravelReport &report, const TravelSelection &selection, double zoom)
{
    std::vector<const TravelPoint *> all;
    for (const TravelPoint *p : _shown(report, selection, zoom))
        if (p->lat && p->lng)
            all.push_back(p);
    if (all.size() <= kMaxDrawnPoints)
        return all;
    std::vector<const TravelPoint *> out;
    out.reserve(kMaxDrawnPoints);
    // With 9999 points the step is 9998 / 4999 = 2, which picks 0, 2, 4 and so on up to 9998. The
    // step is above 1 whenever this line is reached, so no point is picked twice.
    const double step = double(all.size() - 1) / double(kMaxDrawnPoints - 1);
    for (std::size_t i = 0; i < kMaxDrawnPoints; ++i)
        out.push_back(all[std::min(all.size() - 1, std::size_t(std::llround(double(i) * step)))]);
    return out;
}

std::map<QString, qint64> daysByCountry(const TravelReport &report, const std::set<QString> &codes)
{
    std::map<QString, qint64> out;
    for (const tacho::TravelCountry &c : report.countries)
        if (codes.count(c.code))
            out.emplace(c.code, c.days);
    return out;
}

qint64 maxDays(const TravelReport &report)
{
    qint64 most = 1;
    if (report.countries.empty())
        return most;
    most = report.countries.front().days;
    for (const tacho::TravelCountry &c : report.countries)
        most = std::max(most, c.days);
    return most;
}

QColor _fill(const TravelReport &report, const QString &code, qint64 maxDays,
             const std::optional<std::set<QString>> &highlight)
{
    const auto country = report.country(code);
    return _shade(country ? std::optional(country->days) : std::nullopt, code, maxDays, highlight);
}

QColor _shade(std::optional<qint64> days, const QString &code, qint64 maxDays,
              const std::optional<std::set<QString>> &highlight)
{
    if (!days) {
        // An unreported country can be highlighted as a "maybe" country of the selected day; it
        // gets the lowest shade, partly transparent, to stand apart from reported ones.
        if (highlight && highlight->count(code)) {
            QColor c = QColor::fromRgba(kLow);
            c.setAlphaF(0.6f);
            return c;
        }
        return QColor::fromRgba(kNoData);
    }
    // A country of no (or negative) days takes the lowest shade rather than ln(0).
    double t = 1;
    // On the log scale 10 days out of 100 give t = 0.5. With a maximum of 1 or less the division
    // by ln(1) = 0 is skipped and t stays 1.
    if (maxDays > 1)
        t = *days > 0 ? std::log(double(*days)) / std::log(double(maxDays)) : 0;
    // Guards against a day count above the maxDays passed in, which would push the blend past the
    // brightest shade.
    t = std::clamp(t, 0.0, 1.0);
    const QColor shade = blend(kLow, kHigh, t);
    // Dimming moves the shade 65 % of the way to the no-data colour, so differences between
    // countries remain faintly visible.
    if (highlight && !highlight->count(code))
        return blend(shade.rgba(), kNoData, 0.65);
    return shade;
}

std::optional<Box> pickBox(const TravelReport &report, const TravelSelection &selection, double zoom,
                           const std::vector<nav::BanCountryShape> &shapes)
{
    std::vector<map::LatLng> at;
    // Reading both coordinates unchecked relies on _drawn having dropped the points that lack one.
    for (const TravelPoint *p : _drawn(report, selection, zoom))
        at.push_back({*p->lat, *p->lng});
    std::set<QString> codes;
    if (selection.country)
        codes.insert(*selection.country);
    else if (const auto h = _highlight(report, selection))
        codes = *h;
    for (const nav::BanCountryShape &s : shapes) {
        if (!codes.count(s.code))
            continue;
        // Only the first ring of a polygon is used, and polygons without rings are skipped because
        // front() needs an element.
        for (const auto &poly : s.polys)
            if (!poly.empty())
                at.insert(at.end(), poly.front().begin(), poly.front().end());
    }
    if (at.empty())
        return std::nullopt;
    // Starting from the first position rather than from zeros keeps the box from being stretched
    // to 0, 0.
    Box b{at.front().lat, at.front().lng, at.front().lat, at.front().lng};
    for (const map::LatLng &p : at) {
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
        b.west = std::min(b.west, p.lng);
        b.east = std::max(b.east, p.lng);
    }
    return b;
}

} // namespace corvane::ui::travel
