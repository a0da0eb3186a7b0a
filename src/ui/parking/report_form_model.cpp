/*
 * Runs the parking report form from opening its sheet to telling the driver how it ended.
 * showParkingReport creates the model, gives it to the sheet and waits for done. Choices made in
 * QML change the model's own report; submit() completes it from the text fields and starts send(),
 * which either finishes the form or leaves it open with an error. Finishing only stores the result
 * and asks the sheet to close; done goes out when the sheet reports that it has closed or the
 * model is destroyed.
 */
#include "ui/parking/report_form_model.h"

#include "api/api_error.h"
#include "core/next_signal.h"
#include "i18n/tr.h"
#include "parking/parking_texts.h"
#include "ui/log.h"
#include "ui/navigator.h"
#include "ui/parking/parking_ui.h"
#include "ui/parking/sheet_host.h"

#include <QPointer>
#include <QVariantMap>

#include <cmath>

namespace corvane::ui::parking {

using namespace corvane::parking;

namespace {

// The order in which the form offers the kinds. A new PlaceKind can be chosen only after it is
// added here.
constexpr PlaceKind kAllKinds[] = {PlaceKind::truckParking, PlaceKind::restParking, PlaceKind::restArea,
                                   PlaceKind::truckStop,    PlaceKind::companyYard, PlaceKind::other};

// Whole prices lose their decimals: 12.0 gives "12" and 12.5 gives "12.50". No price gives an
// empty field, which submit() reads back as no price.
QString priceField(const std::optional<double> &price)
{
    if (!price)
        return {};
    const bool whole = std::isfinite(*price) && *price == std::trunc(*price);
    return QString::number(*price, 'f', whole ? 0 : 2);
}

QVariantMap row(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap m;
    for (const auto &[k, v] : values)
        m.insert(k, v);
    return m;
}

} // namespace

// The two texts are read from m_report, not from the parameter, which has been moved from by then.
// This relies on m_report being declared before them.
ParkingReportFormModel::ParkingReportFormModel(ParkingReport report, ReportSender send, bool askKind, QString title,
                                               QObject *parent)
    : QObject(parent)
    , m_report(std::move(report))
    , m_send(std::move(send))
    , m_askKind(askKind)
    , m_title(std::move(title))
    , m_nameText(m_report.name.value_or(QString()))
    , m_priceText(priceField(m_report.price))
{
}

QVariantList ParkingReportFormModel::kinds() const
{
    QVariantList out;
    for (PlaceKind k : kAllKinds)
        out << row({{QStringLiteral("key"), placeKindKey(k)},
                    {QStringLiteral("label"), placeKindLabel(k)},
                    {QStringLiteral("icon"), placeKindIcon(k)}});
    return out;
}

QString ParkingReportFormModel::fee() const
{
    if (!m_report.fee)
        return QStringLiteral("unknown");
    return *m_report.fee ? QStringLiteral("paid") : QStringLiteral("free");
}

QVariantList ParkingReportFormModel::feeOptions() const
{
    // These values must match the words that fee() returns and chooseFee() accepts.
    return {row({{QStringLiteral("value"), QStringLiteral("free")},
                 {QStringLiteral("label"), i18n::tr(QStringLiteral("Безплатен"))},
                 {QStringLiteral("icon"), QStringLiteral("money_off")}}),
            row({{QStringLiteral("value"), QStringLiteral("paid")},
                 {QStringLiteral("label"), i18n::tr(QStringLiteral("Платен"))},
                 {QStringLiteral("icon"), QStringLiteral("euro")}}),
            row({{QStringLiteral("value"), QStringLiteral("unknown")},
                 {QStringLiteral("label"), i18n::tr(QStringLiteral("Не знам"))},
                 {QStringLiteral("icon"), QString()}})};
}

QStringList ParkingReportFormModel::currencies()
{
    return {"EUR", "RON", "HUF", "PLN", "CZK", "CHF", "GBP", "SEK", "NOK", "DKK",
            "TRY", "RSD", "MKD", "ALL", "BAM", "MDL", "UAH", "ISK", "BGN"};
}

QVariantList ParkingReportFormModel::periods() const
{
    QVariantList out;
    for (const char *p : {"night", "day", "hour", "visit"})
        out << row({{QStringLiteral("value"), QString::fromLatin1(p)},
                    {QStringLiteral("label"), pricePerLabel(QString::fromLatin1(p))}});
    return out;
}

// The rows carry the chosen flag, so the list is built anew on each read and toggleAmenity() must
// emit updated for a tick to show.
QVariantList ParkingReportFormModel::amenityRows() const
{
    QVariantList out;
    for (Amenity a : allAmenities)
        out << row({{QStringLiteral("key"), amenityKey(a)},
                    {QStringLiteral("label"), amenityLabel(a)},
                    {QStringLiteral("icon"), amenityIcon(a)},
                    {QStringLiteral("chosen"), m_report.amenities.contains(a)}});
    return out;
}

QString ParkingReportFormModel::mainText() const
{
    return isParking() ? i18n::tr(QStringLiteral("Изпрати")) : i18n::tr(QStringLiteral("Готово"));
}

void ParkingReportFormModel::chooseKind(const QString &key)
{
    m_report.kind = placeKindOf(key);
    emit updated();
}

void ParkingReportFormModel::chooseFee(const QString &choice)
{
    // Any word other than the two known ones clears the fee, which stands for "unknown".
    if (choice == u"free")
        m_report.fee = false;
    else if (choice == u"paid")
        m_report.fee = true;
    else
        m_report.fee.reset();
    emit updated();
}

void ParkingReportFormModel::chooseCurrency(const QString &code)
{
    m_report.currency = code.isEmpty() ? QStringLiteral("EUR") : code;
    emit updated();
}

void ParkingReportFormModel::choosePer(const QString &per)
{
    m_report.per = per.isEmpty() ? QStringLiteral("night") : per;
    emit updated();
}

void ParkingReportFormModel::toggleAmenity(const QString &key)
{
    if (auto a = amenityOf(key)) {
        // erase gives the number removed, so zero means the amenity was not chosen and gets added.
        // An unknown key changes nothing and emits nothing.
        if (!m_report.amenities.erase(*a))
            m_report.amenities.insert(*a);
        emit updated();
    }
}

void ParkingReportFormModel::setNameText(const QString &text)
{
    // Stopping on equal text keeps a field that writes back what it has just read from setting off
    // endless updates.
    if (text == m_nameText)
        return;
    m_nameText = text;
    emit updated();
}

void ParkingReportFormModel::setPriceText(const QString &text)
{
    if (text == m_priceText)
        return;
    m_priceText = text;
    emit updated();
}

void ParkingReportFormModel::submit()
{
    if (m_busy || m_closed)
        return;
    // A place that is not parking ends the form without any call to the server.
    if (!isParking()) {
        finish(ReportOutcome::notParking, false);
        return;
    }
    // Without the kind question the name is left out, even if the given report had one. With it,
    // an empty field is sent as an empty string, not as a missing name.
    m_report.name = m_askKind ? std::optional(m_nameText) : std::nullopt;
    QString price = m_priceText;
    price.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double amount = price.toDouble(&ok);
    m_report.price = ok && std::isfinite(amount) ? std::optional(amount) : std::nullopt;
    // Must be set before send() is called: the task starts at once and, with no sender, finishes
    // before returning. Setting it afterwards would leave the form busy for good.
    m_busy = true;
    m_error.reset();
    emit updated();
    // The task is passed as a parameter, so the wrapper's coroutine frame owns it until it ends,
    // after submit() has returned.
    [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(send());
}

QCoro::Task<void> ParkingReportFormModel::send()
{
    // The model can be destroyed while the call is awaited. After resuming, only locals are used
    // until this pointer has been checked.
    QPointer<ParkingReportFormModel> self(this);
    std::optional<ReportAnswer> answer;
    std::optional<QString> failure;
    try {
        // A missing sender takes the same path as a server that does not answer, so the driver
        // sees an error in the form.
        if (!m_send)
            throw ApiException::noAnswer();
        auto call = m_send(m_report);
        answer = co_await std::move(call);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        qCInfo(lcUi) << "parking report not sent:" << e.what();
        failure = i18n::tr(QStringLiteral("Няма връзка със сървъра – опитай пак."));
    }
    // If the sheet closed during the call, done has already been emitted, so a late answer is
    // dropped.
    if (!self || m_closed)
        co_return;
    m_busy = false;
    if (answer) {
        finish(ReportOutcome::sent, answer->isPublic);
        co_return;
    }
    // finish() is not called here: the sheet stays open with everything entered, and clearing
    // m_busy above allows another try.
    m_error = failure;
    emit updated();
}

void ParkingReportFormModel::cancel()
{
    // Ignored while a report is on its way, since its outcome is not yet known.
    if (!m_busy)
        finish(ReportOutcome::cancelled, false);
}

void ParkingReportFormModel::finish(ReportOutcome outcome, bool isPublic)
{
    m_result = {outcome, isPublic};
    emit updated();
    emit closeRequested();
}

void ParkingReportFormModel::sheetClosed()
{
    // Both the sheet and the destructor call this; the flag makes done go out only once. A sheet
    // closed without a stored result counts as cancelled.
    if (m_closed)
        return;
    m_closed = true;
    const auto [outcome, isPublic] = m_result.value_or(std::pair{ReportOutcome::cancelled, false});
    emit done(int(outcome), isPublic);
}

QCoro::Task<ReportOutcome> showParkingReport(QQuickItem *context, bool askKind, ParkingReport report,
                                             ReportSender send, QString title)
{
    auto *model = new ParkingReportFormModel(std::move(report), std::move(send), askKind, std::move(title));
    QPointer<QObject> sheet = openSheet(context, QStringLiteral("ParkingReportSheet.qml"),
                                        {{QStringLiteral("model"), QVariant::fromValue(model)}});
    // The model has no parent yet, so it must be deleted here when no sheet opened.
    if (!sheet) {
        delete model;
        co_return ReportOutcome::cancelled;
    }
    // From here the sheet owns the model, and destroying the sheet also destroys the model, whose
    // destructor still emits done.
    model->setParent(sheet);
    // A sheet that goes unanswered (its window closes) cancels the report.
    auto said = nextSignal(model, &ParkingReportFormModel::done);
    const auto answer = co_await std::move(said);
    // The sheet may have gone during the wait. Deletion is deferred because this code may be
    // resuming from a signal of the model, which the sheet owns.
    if (sheet)
        sheet->deleteLater();
    const auto result = answer ? ReportOutcome(std::get<0>(*answer)) : ReportOutcome::cancelled;
    const bool isPublic = answer && std::get<1>(*answer);
    if (result == ReportOutcome::sent)
        Navigator::instance().showMessage(
            isPublic ? i18n::tr(QStringLiteral("Благодарим! Вече се вижда от всички шофьори."))
                     : i18n::tr(QStringLiteral("Благодарим! Ще се вижда от всички, щом друг шофьор потвърди.")));
    co_return result;
}

void detachReport(QCoro::Task<ReportOutcome> task)
{
    // The task is a parameter, not a capture, because the lambda object is gone once this
    // statement ends while the coroutine may still be waiting. Nobody awaits the result, so
    // exceptions are logged here.
    [](QCoro::Task<ReportOutcome> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "parking report form:" << e.what();
        }
    }(std::move(task));
}

} // namespace corvane::ui::parking
