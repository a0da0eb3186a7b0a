/*
 * Asks the driver about a long stop in a sheet and turns the pick into an answer or a report form.
 * askWhereWereYou() creates the model, hands it to the sheet, starts the two list requests and
 * waits for done(). choose() stores a pick and asks for the sheet to close; sheetClosed() then
 * emits done(), and the coroutine reads the choice. A declining answer is returned as it is, while
 * a place goes through reportFor() into the form, whose outcome becomes the answer. Objects can be
 * destroyed during the waits, so QPointers are checked after them.
 */
#include "ui/parking/where_were_you_model.h"

#include "api/session.h"
#include "core/next_signal.h"
#include "i18n/tr.h"
#include "parking/parking_texts.h"
#include "ui/log.h"
#include "ui/parking/parking_ui.h"
#include "ui/parking/report_form_model.h"
#include "ui/parking/sheet_host.h"

#include <QPointer>
#include <QVariantMap>

namespace corvane::ui::parking {

using namespace corvane::parking;

ReportRequest reportFor(const WhereChoice &choice, const LongStop &stop)
{
    ReportRequest out;
    out.report.lat = stop.lat;
    out.report.lng = stop.lng;
    switch (choice.kind) {
    case WhereChoice::Kind::parking:
        // about() replaces the whole report, so the stop's position has to be written again after
        // it.
        out.report = ParkingReport::about(choice.parking);
        out.report.lat = stop.lat;
        out.report.lng = stop.lng;
        out.title = parkingTitle(choice.parking);
        out.askKind = false;
        break;
    case WhereChoice::Kind::place:
        out.report.name = choice.place.name;
        // Any place kind other than the two named here, an empty one included, becomes
        // truckParking.
        out.report.kind = choice.place.kind == u"rest_area" ? PlaceKind::restParking
                        : choice.place.kind == u"company"   ? PlaceKind::companyYard
                                                            : PlaceKind::truckParking;
        out.title = choice.place.name;
        break;
    case WhereChoice::Kind::fresh:
    case WhereChoice::Kind::answer:
        out.title = i18n::tr(QStringLiteral("Ново място"));
        break;
    }
    return out;
}

WhereWereYouModel::WhereWereYouModel(LongStop stop, QObject *parent)
    : QObject(parent)
    , m_stop(std::move(stop))
{
}

void WhereWereYouModel::load(ParkingsFetch parkings, PlacesFetch places)
{
    // Both flags are set before either request starts: a task may finish at once and clear its
    // flag, which setting it later would undo. An empty function leaves its flag false and its
    // list as it was.
    m_parkingsLoading = bool(parkings);
    m_placesLoading = bool(places);
    emit updated();
    if (parkings)
        loadParkings(std::move(parkings));
    if (places)
        loadPlaces(std::move(places));
}

// The function is taken by value so that it, and whatever it captured, lives in this coroutine
// until the reply arrives.
QCoro::Task<void> WhereWereYouModel::loadParkings(ParkingsFetch fetch)
{
    QPointer<WhereWereYouModel> self(this);
    std::vector<ParkingInfo> list;
    try {
        // The call sits inside the try because it can throw too. After a failure the list is
        // empty, and the loading flag is still cleared below.
        auto call = fetch();
        list = co_await std::move(call);
    } catch (const std::exception &e) {
        qCInfo(lcUi) << "parkings near the stop not loaded:" << e.what();
    }
    // The model may have been deleted during the wait, so its members may be touched only after
    // this check.
    if (!self)
        co_return;
    m_parkings = std::move(list);
    m_parkingsLoading = false;
    emit updated();
}

QCoro::Task<void> WhereWereYouModel::loadPlaces(PlacesFetch fetch)
{
    QPointer<WhereWereYouModel> self(this);
    std::vector<NearPlace> list;
    try {
        auto call = fetch();
        list = co_await std::move(call);
    } catch (const std::exception &e) {
        qCInfo(lcUi) << "places near the stop not loaded:" << e.what();
    }
    if (!self)
        co_return;
    m_places = std::move(list);
    m_placesLoading = false;
    emit updated();
}

QString WhereWereYouModel::title() const
{
    return m_stop.current ? i18n::tr(QStringLiteral("Къде си паркиран?")) : i18n::tr(QStringLiteral("Къде беше паркиран?"));
}

QString WhereWereYouModel::stayLine() const { return stayText(m_stop); }

QVariantList WhereWereYouModel::parkings() const
{
    QVariantList out;
    for (const ParkingInfo &p : m_parkings) {
        const PlaceKind kind = placeKindOf(p.kind);
        QStringList parts;
        if (const QString d = distanceText(p.distanceM); !d.isEmpty())
            parts << d;
        if (!p.name.isEmpty())
            parts << placeKindLabel(kind);
        if (p.unconfirmed)
            parts << i18n::tr(QStringLiteral("добавен от шофьор – потвърди го"));
        QStringList amenities;
        for (Amenity a : p.amenities)
            amenities << amenityKey(a);
        // Rows keep the order of m_parkings, because chooseParking() uses the row number as an
        // index into it.
        out << QVariantMap{{QStringLiteral("title"), parkingTitle(p)},
                           {QStringLiteral("line"), parts.join(QStringLiteral(" · "))},
                           {QStringLiteral("icon"), placeKindIcon(kind)},
                           {QStringLiteral("amenities"), amenities},
                           {QStringLiteral("reported"), p.reported}};
    }
    return out;
}

QVariantList WhereWereYouModel::places() const
{
    QVariantList out;
    for (const NearPlace &p : m_places)
        out << QVariantMap{{QStringLiteral("title"), p.name},
                           {QStringLiteral("line"), distanceText(p.distanceM) + QStringLiteral(" · ") + nearPlaceWords(p.kind)},
                           {QStringLiteral("icon"), nearPlaceIcon(p.kind)}};
    return out;
}

// The first choice wins: a second one, or one made after the sheet has closed, is ignored. The
// choice is stored before the signal, so a sheet that closes at once still finds it set.
void WhereWereYouModel::choose(WhereChoice choice)
{
    if (m_closed || m_choice)
        return;
    m_choice = std::move(choice);
    emit closeRequested();
}

void WhereWereYouModel::chooseParking(int index)
{
    if (index < 0 || std::size_t(index) >= m_parkings.size())
        return;
    WhereChoice c;
    c.kind = WhereChoice::Kind::parking;
    c.parking = m_parkings[std::size_t(index)];
    choose(std::move(c));
}

void WhereWereYouModel::choosePlace(int index)
{
    if (index < 0 || std::size_t(index) >= m_places.size())
        return;
    WhereChoice c;
    c.kind = WhereChoice::Kind::place;
    c.place = m_places[std::size_t(index)];
    choose(std::move(c));
}

void WhereWereYouModel::chooseNew()
{
    WhereChoice c;
    c.kind = WhereChoice::Kind::fresh;
    choose(std::move(c));
}

void WhereWereYouModel::decline(const QString &answer)
{
    // The kind stays at its default, answer. Text other than the two words below counts as later.
    WhereChoice c;
    c.answer = answer == u"never"     ? LongStopAnswer::never
             : answer == u"notHere"   ? LongStopAnswer::notHere
                                      : LongStopAnswer::later;
    choose(std::move(c));
}

// The destructor calls this too, so done() is emitted even when the sheet is destroyed without
// closing; m_closed keeps it to one emission.
void WhereWereYouModel::sheetClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    emit done();
}

QCoro::Task<LongStopAnswer> askWhereWereYou(QQuickItem *context, LongStop stop, WhereWereYouModel::ParkingsFetch parkings,
                                            WhereWereYouModel::PlacesFetch places, ReportSender send)
{
    QPointer<QQuickItem> where(context);
    auto *model = new WhereWereYouModel(stop);
    QPointer<QObject> sheet = openSheet(context, QStringLiteral("WhereWereYouSheet.qml"),
                                        {{QStringLiteral("model"), QVariant::fromValue(model)}});
    if (!sheet) {
        // No sheet has taken the model over, so it must be deleted here.
        delete model;
        co_return LongStopAnswer::later;
    }
    // From here the model dies with the sheet, and its destructor ends the wait below.
    model->setParent(sheet);
    model->load(std::move(parkings), std::move(places));
    QPointer<WhereWereYouModel> watched(model);
    // A sheet that goes unanswered (its window closes) leaves the question for later.
    auto said = nextSignal(model, &WhereWereYouModel::done);
    co_await std::move(said);
    // The choice is copied out, as the model goes when the sheet is deleted.
    const std::optional<WhereChoice> choice = watched ? watched->choice() : std::nullopt;
    if (sheet)
        sheet->deleteLater();
    // The form needs the context item, which may have gone while the sheet was open.
    if (!choice || !where)
        co_return LongStopAnswer::later;
    if (choice->kind == WhereChoice::Kind::answer)
        co_return choice->answer;

    ReportRequest request = reportFor(*choice, stop);
    auto form = showParkingReport(where, request.askKind, std::move(request.report), std::move(send), request.title);
    const ReportOutcome outcome = co_await std::move(form);
    switch (outcome) {
    case ReportOutcome::sent: co_return LongStopAnswer::sent;
    case ReportOutcome::notParking: co_return LongStopAnswer::notParking;
    case ReportOutcome::cancelled: co_return LongStopAnswer::later;
    }
    co_return LongStopAnswer::later;
}

QCoro::Task<LongStopAnswer> askWhereWereYou(QQuickItem *context, Session &session, LongStop stop)
{
    QPointer<Session> weak(&session);
    // The position is copied out because stop is moved into the call below while the requests
    // still need it.
    const double lat = stop.lat;
    const double lng = stop.lng;
    auto parkings = [weak, lat, lng]() -> QCoro::Task<std::vector<ParkingInfo>> {
        if (!weak)
            co_return std::vector<ParkingInfo>{};
        auto call = parkingsNear(*weak, lat, lng);
        co_return co_await std::move(call);
    };
    auto places = [weak, lat, lng]() -> QCoro::Task<std::vector<NearPlace>> {
        if (!weak)
            co_return std::vector<NearPlace>{};
        auto call = placesNear(*weak, lat, lng);
        co_return co_await std::move(call);
    };
    auto ask = askWhereWereYou(context, std::move(stop), parkings, places, reportSenderFor(session));
    co_return co_await std::move(ask);
}

} // namespace corvane::ui::parking
