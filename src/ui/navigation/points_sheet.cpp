/*
 * Builds the rows of the points sheet from the navigation's state and finds new points by text,
 * coordinates or clipboard. pointsSheet() is a snapshot: it reads the controller and changes
 * nothing. A search goes through PointSearchModel::run(), which either recognises coordinates and
 * reports them at once or awaits findPlaces() and publishes its items. Only items with a numeric
 * position get into the results, and the code that later reads them depends on that. A pick closes
 * the model, so it yields one point at most.
 */
#include "ui/navigation/points_sheet.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "nav/coords.h"
#include "nav/time_format.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane::ui::points {

QString coordText(nav::Point p)
{
    // QString::number ignores the locale, so the decimal sign is always a point and the comma only
    // separates the two values.
    return QString::number(p.lat, 'f', 5) + QStringLiteral(", ") + QString::number(p.lng, 'f', 5);
}

// The id 0 is what NavigationController::arrive() checks to close without reporting to the server.
StopModel freeStop(const QString &name, nav::Point p)
{
    return StopModel::fromJson(Json{{"id", 0}, {"type", "other"}, {"name", name.toStdString()}, {"lat", p.lat},
                                    {"lng", p.lng}, {"arrival_radius_m", 150}});
}

TaskModel freeTask()
{
    return TaskModel::fromJson(Json{{"id", 0},
                                    {"title", i18n::tr(QStringLiteral("Свободна навигация")).toStdString()},
                                    {"status", "in_progress"},
                                    {"stops", Json::array()}});
}

std::optional<nav::Point> itemPoint(const Json &item)
{
    if (!item.is_object())
        return std::nullopt;
    const auto lat = item.find("lat");
    const auto lng = item.find("lng");
    // The type check comes before get<double>(), which throws on a string. A whole number such as
    // 42 is accepted.
    if (lat == item.end() || lng == item.end() || !lat->is_number() || !lng->is_number())
        return std::nullopt;
    return nav::Point{lat->get<double>(), lng->get<double>()};
}

QString itemLabel(const Json &item)
{
    if (!item.is_object())
        return {};
    const auto label = item.find("label");
    return label != item.end() && label->is_string() ? QString::fromStdString(label->get<std::string>()) : QString();
}

// PointSearchModel dereferences itemPoint() of its results without a test; this filter is what
// makes that valid. Of three items with one lacking "lng", two remain, in their original order.
Json placedItems(const Json &items)
{
    Json out = Json::array();
    if (!items.is_array())
        return out;
    for (const Json &item : items)
        if (itemPoint(item))
            out.push_back(item);
    return out;
}

QString clipboardText()
{
    const QClipboard *clip = QGuiApplication::clipboard();
    return clip ? clip->text().trimmed() : QString();
}

// Text and position are taken by value because the coroutine is suspended during the request; the
// session is a reference and has to outlive it.
QCoro::Task<Found> findPlaces(Session &session, QString text, std::optional<nav::Point> near)
{
    Found out;
    std::optional<double> lat, lng;
    if (near) {
        lat = near->lat;
        lng = near->lng;
    }
    // Failures are turned into text here, so the caller needs no try block and tells the outcomes
    // apart by whether failure is empty.
    try {
        out.items = placedItems(co_await session.geocode(text, lat, lng));
    } catch (const ApiException &e) {
        out.failure = e.message();
    } catch (...) {
        out.failure = i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    }
    co_return out;
}

QString insteadOf(const StopModel &d)
{
    // The same order of fallbacks as in NavigationController::afterFirst(); an empty name or
    // address counts as missing.
    QString name;
    if (d.name && !d.name->isEmpty())
        name = *d.name;
    else if (d.address && !d.address->isEmpty())
        name = *d.address;
    else
        name = i18n::tr(QStringLiteral("адреса"));
    return i18n::tr(QStringLiteral("Вместо {name}"), {{QStringLiteral("name"), name}});
}

PointsSheet pointsSheet(const NavigationController &c)
{
    const NavState &s = c.state();
    const bool mph = c.mph();
    PointsSheet out;
    out.reorderable = s.vias.size() >= 2;
    if (out.reorderable)
        out.hint = i18n::tr(QStringLiteral("Задръж точка и я влачи, за да смениш реда."));
    for (std::size_t i = 0; i < s.vias.size(); ++i) {
        const Waypoint &w = s.vias[i];
        PointRow row;
        row.id = w.id;
        row.roadStop = w.stop.has_value();
        // The number is the place among all vias, road stops included: picked, road stop, picked
        // gives "1", empty, "3".
        if (!row.roadStop)
            row.number = QString::number(i + 1);
        row.title = w.name;
        // After a removal the alongs are empty until the next route, so the row then has no
        // subtitle. Otherwise the distance is measured from the vehicle: a via at 12000 with
        // progress 9500 shows 2500 m.
        if (i < s.viaAlongs.size() && s.progress && s.route) {
            const double along = s.viaAlongs[i];
            row.subtitle = navtext::dist(along - s.progress->along, mph) + QStringLiteral(" · ~")
                + nav::clockWithDay(c.etaAt(*s.progress, along), c.clock());
        }
        out.rows.push_back(row);
    }
    const StopModel &d = c.destination();
    PointRow dest;
    dest.destination = true;
    dest.title = d.name && !d.name->isEmpty() ? *d.name : d.address.value_or(QString());
    dest.subtitle = i18n::tr(QStringLiteral("Дестинация"));
    if (s.progress)
        dest.subtitle += QStringLiteral(" · ") + navtext::dist(s.progress->remainingM, mph) + QStringLiteral(" · ~")
            + nav::clockWithDay(fromDateTime(s.progress->eta(c.clock())), c.clock());
    // The destination must stay last: PointsSheetModel strips it from the end and reads its title
    // there.
    out.rows.push_back(dest);
    return out;
}

PointSearchModel::PointSearchModel(Session &session, std::optional<nav::Point> fix, QObject *parent)
    : QObject(parent), m_session(&session), m_fix(fix)
{
}

QVariantList PointSearchModel::results() const
{
    QVariantList out;
    for (const Json &item : m_results) {
        const auto p = itemPoint(item);
        out.append(QVariantMap{{QStringLiteral("label"), itemLabel(item)},
                               {QStringLiteral("lat"), p->lat},
                               {QStringLiteral("lng"), p->lng}});
    }
    return out;
}

void PointSearchModel::search(const QString &text) { run(text); }

// The text is announced before the search starts, so the field already shows it when an answer or
// a pick follows.
void PointSearchModel::paste()
{
    const QString text = clipboardText();
    if (text.isEmpty())
        return;
    emit queryChanged(text);
    search(text);
}

void PointSearchModel::pickResult(int index)
{
    if (!m_open || index < 0 || std::size_t(index) >= m_results.size())
        return;
    const Json &item = m_results[std::size_t(index)];
    const auto p = itemPoint(item);
    // Closed before the signal, so a second tap or a call from a receiver cannot pick again.
    m_open = false;
    emit picked(p->lat, p->lng, itemLabel(item));
}

// Does not cancel a running request; run() checks the flag when the answer arrives and drops it.
void PointSearchModel::close() { m_open = false; }

QCoro::Task<void> PointSearchModel::run(QString text)
{
    text = text.trimmed();
    // The length is tested after trimming, so one letter with spaces around it sends no request.
    if (!m_open || text.size() < 2)
        co_return;
    // Typed coordinates need no server and count as a pick right away, without going through the
    // results.
    if (const auto p = nav::parseCoordinates(text)) {
        m_open = false;
        emit picked(p->lat, p->lng, coordText(*p));
        co_return;
    }
    if (!m_session)
        co_return;
    m_busy = true;
    m_error.clear();
    emit changed();
    QPointer<PointSearchModel> self(this);
    const Found found = co_await findPlaces(*m_session, text, m_fix);
    // The pointer is tested first, since reading m_open of a deleted model would be invalid.
    if (!self || !m_open)
        co_return;
    if (found.failure.isEmpty()) {
        m_results = found.items;
        if (m_results.empty())
            m_error = i18n::tr(QStringLiteral("Нищо не е намерено"));
    } else {
        // The earlier results stay in place on a failure; only the error text changes.
        m_error = found.failure;
    }
    m_busy = false;
    emit changed();
}

} // namespace corvane::ui::points
