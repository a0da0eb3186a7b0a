/*
 * Serves the card page's properties mostly by computing them on read from the current values of
 * the tachograph service and the shared stores, so little is cached here. Changes in those
 * sources, in this object's own state and in the week of the clock all end in the single updated()
 * signal, after which the bindings read again. Downloads and reloads are coroutines: the invokable
 * entry points start them detached and log what they throw, and the tasks that touch members after
 * an await first check that the object still exists. open() starts following the files and reloads
 * once; close() ends that following and stops a later download result from being stored.
 */
#include "ui/card_hub/card_hub_model.h"

#include "core/clock.h"
#include "i18n/tr.h"
#include "platform/app_paths.h"
#include "tacho/card_compensations.h"
#include "tacho/card_infringements.h"
#include "tacho/tacho_files.h"
#include "tacho/travel.h"
#include "tacho/usage_tracker.h"
#include "ui/card_activity_screen/card_activity_model.h"
#include "ui/card_hub/card_hub_format.h"
#include "ui/navigation_hooks.h"
#include "ui/log.h"
#include "ui/navigator.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::ui::cardhub {

using tacho::CardCompensations;
using tacho::CardInfringements;
using tacho::TachoFiles;
using tacho::TachoLink;
using tacho::Travel;

namespace {

// Awaits a refresh; its failure is logged, never raised.
QCoro::Task<void> logged(QCoro::Task<void> task, const char *what)
{
    // `what` is a plain pointer that is read after the suspension, so callers pass string
    // literals, which outlive the coroutine.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "card hub:" << what << "failed:" << e.what();
    } catch (...) {
        // Catches what does not derive from std::exception, so that no exception type escapes to
        // the awaiting coroutine.
        qCWarning(lcUi) << "card hub:" << what << "failed";
    }
}

// Runs in sequence: the analysis is refreshed after the files have loaded, and not at all when
// loading throws.
QCoro::Task<void> filesThenAnalysis()
{
    TachoFiles &files = TachoFiles::instance();
    co_await files.load();
    co_await files.refreshAnalysis();
}

// The time the held analysis stands for, or none both when there is no analysis and when its time
// cannot be read. open() and onFiles() compare these values to notice a new analysis, and open()
// also hands this function to the infringement store.
std::optional<QDateTime> analysisAsOf()
{
    const auto &analysis = TachoFiles::instance().analysis();
    if (!analysis)
        return std::nullopt;
    try {
        return analysis->asOf();
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "card analysis: as of unreadable:" << e.what();
        return std::nullopt;
    }
}

// Rebuilds the whole header for each getter below, so that title, due date and expiry come from
// the stores as they are at that read.
Header headerNow()
{
    const TachoFiles &files = TachoFiles::instance();
    return header(files.analysis(), files.holder(), files.files(), Clock::instance().nowUtc());
}

} // namespace

CardHubViewModel::CardHubViewModel(QObject *parent)
    : QObject(parent), m_files(new CardFilesModel(TachoFiles::instance(), this))
{
    listen(&TachoFiles::instance());
    listen(&CardInfringements::instance());
    listen(&CardCompensations::instance());
    listen(&Travel::instance());
    // Null selects the app's own service, so the page works without QML ever setting the property.
    setServiceObject(nullptr);
    // m_week is still invalid here, so this first call records the week and starts the timer
    // without emitting.
    followWeek();
}

CardHubViewModel::~CardHubViewModel() { close(); }

// Checks the week and then schedules itself again, so one timer is pending per chain of calls.
// With 20 minutes left in the week it wakes after 20 minutes; with three days left it wakes after
// an hour.
void CardHubViewModel::followWeek()
{
    Clock &clock = Clock::instance();
    const QDateTime now = clock.nowUtc();
    const QDateTime week = tacho::weekStart(now);
    // Tests for a different week, not a later one, so a clock set back across a week boundary also
    // updates the page.
    if (m_week.isValid() && week != m_week)
        emit updated();
    m_week = week;
    // Woken at the next week's start, and at least hourly, so that a stepped wall clock or a
    // suspended computer delays the roll by an hour at most.
    const Millis untilNext(now.msecsTo(week.addDays(7)));
    clock.singleShot(std::min(untilNext, kWeekCheck), this, [this] { followWeek(); });
}

void CardHubViewModel::listen(QObject *source)
{
    // The string form of connect is needed because `source` is a bare QObject, which has no
    // changed() member to point to. A source lacking that signal shows up as a runtime warning,
    // not as a compile error.
    connect(source, SIGNAL(changed()), this, SIGNAL(updated()));
}

void CardHubViewModel::setServiceObject(QObject *service)
{
    // The cast gives null both for null and for an object of another type, and either case falls
    // back to the app's service.
    tacho::TachoService *s = qobject_cast<tacho::TachoService *>(service);
    if (!s)
        s = tacho::TachoService::instance();
    // Setting the service already followed does nothing. With no service at all the listener is
    // unset, so the call goes on and emits updated().
    if (s == m_service && m_serviceListener)
        return;
    // Dropped before the new connection is made, or the old service would keep triggering
    // updated(). Disconnecting an unset connection does no harm.
    QObject::disconnect(m_serviceListener);
    m_service = s;
    if (s)
        m_serviceListener = connect(s, &Observable::changed, this, &CardHubViewModel::updated);
    emit updated();
}

// Becomes null by itself when the service is destroyed, since m_service is a QPointer; hence the
// null tests in the getters.
tacho::TachoService *CardHubViewModel::service() const { return m_service; }

// --- header ----------------------------------------------------------------------------------------

QString CardHubViewModel::title() const { return headerNow().title; }
QString CardHubViewModel::subtitle() const { return headerNow().subtitle; }
QString CardHubViewModel::due() const { return headerNow().due; }
bool CardHubViewModel::dueLate() const { return headerNow().dueLate; }
QString CardHubViewModel::expiry() const { return headerNow().expiry; }
bool CardHubViewModel::expirySoon() const { return headerNow().expirySoon; }

// --- download --------------------------------------------------------------------------------------

bool CardHubViewModel::slotSwitch() const { return m_service && m_service->card2() == true; }

QVariantList CardHubViewModel::slotOptions() const
{
    auto label = [](const std::optional<QString> &name, const char *fallback) {
        return name && !name->isEmpty() ? *name : i18n::tr(QString::fromUtf8(fallback));
    };
    // A named empty value, so that the two references below have something to refer to when there
    // is no service.
    const std::optional<QString> none;
    const auto &d1 = m_service ? m_service->driver1() : none;
    const auto &d2 = m_service ? m_service->driver2() : none;
    return {QVariantMap{{QStringLiteral("value"), 1}, {QStringLiteral("label"), label(d1, "Водач 1")}},
            QVariantMap{{QStringLiteral("value"), 2}, {QStringLiteral("label"), label(d2, "Водач 2")}}};
}

// m_slot survives while the switch is hidden: with slot 2 chosen, this gives 1 once card2() is no
// longer true and 2 again when it is.
int CardHubViewModel::slot() const { return slotSwitch() ? m_slot : 1; }

// Asks the service instead of keeping a flag, so the answer does not depend on this page having
// started the download.
bool CardHubViewModel::downloading() const { return m_service && m_service->downloadSlot().has_value(); }

bool CardHubViewModel::canDownload() const
{
    if (!m_service || downloading() || m_service->link() != TachoLink::connected)
        return false;
    // Slot 2 needs no such test, as slot() returns 2 only while card2() is true.
    return !(slot() == 1 && m_service->card1() == false);
}

QString CardHubViewModel::progress() const
{
    if (!downloading())
        return QString();
    // Rounded to the nearest KB: 1536 bytes are 1.5 and show as 2. downloading() has already
    // ensured that m_service is set.
    const int bytes = m_service->downloadBytes().value_or(0);
    return i18n::tr(QStringLiteral("Сваля се… {kb} KB"), {{QStringLiteral("kb"), qint64(std::lround(bytes / 1024.0))}});
}

QString CardHubViewModel::hint() const
{
    if (downloading())
        return QString();
    if (m_service && m_service->link() == TachoLink::connected)
        return i18n::tr(QStringLiteral("През тахографа по Bluetooth, около 4 минути. Живите данни спират за това време."));
    return i18n::tr(QStringLiteral("Тахографът не е свързан"));
}

bool CardHubViewModel::hintIsError() const
{
    // True in exactly the case where hint() says that the tachograph is not connected; change the
    // two together.
    return !downloading() && !(m_service && m_service->link() == TachoLink::connected);
}

QString CardHubViewModel::done() const
{
    return m_doneName ? i18n::tr(QStringLiteral("Готово: {name}"), {{QStringLiteral("name"), *m_doneName}}) : QString();
}

void CardHubViewModel::chooseSlot(int slot)
{
    // The slot is fixed while a download runs, so the page keeps showing the one in use.
    if ((slot != 1 && slot != 2) || downloading() || slot == m_slot)
        return;
    m_slot = slot;
    emit updated();
}

void CardHubViewModel::download()
{
    // The task travels as a parameter, not as a capture: parameters live in the coroutine's frame,
    // whereas captures would die with the temporary lambda at the end of this statement.
    // downloadTask() has already run up to its first suspension by the time the lambda is called.
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await logged(std::move(task), "download"); }(downloadTask());
}

QCoro::Task<void> CardHubViewModel::downloadTask()
{
    // The page may be destroyed while the download runs, so after the await members are reached
    // through `self` alone, once it has been tested.
    QPointer<CardHubViewModel> self(this);
    QPointer<tacho::TachoService> service = m_service;
    if (m_closed || !service)
        co_return;
    // The outcome of the previous download is cleared before the new one starts, so error and done
    // never describe an older attempt.
    m_error.reset();
    m_doneName.reset();
    emit updated();
    try {
        const tacho::TachoFile file = co_await service->downloadCard(slot());
        if (self && !self->m_closed) {
            self->m_doneName = AppPaths::fileName(file.path);
            emit self->updated();
        }
    } catch (...) {
        // The failure becomes the text of `error` and is not rethrown, so it does not reach the
        // log in download(). After close() it is dropped.
        if (self && !self->m_closed) {
            self->m_error = downloadError(std::current_exception());
            emit self->updated();
        }
    }
}

void CardHubViewModel::copyTrace()
{
    const QStringList &lines = TachoFiles::instance().lastTrace();
    // Without a trace the clipboard keeps its content and no message appears.
    if (lines.isEmpty() || m_closed)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(lines.join(QLatin1Char('\n')));
    Navigator::instance().showMessage(i18n::tr(QStringLiteral("Подробностите са копирани")));
}

// --- open, reload, close ---------------------------------------------------------------------------

void CardHubViewModel::open()
{
    // m_open is never reset, so the connection and the store watch below are set up at most once
    // per object.
    if (m_open)
        return;
    m_open = true;
    // Taken before following the store, so that onFiles() reacts to an analysis newer than or
    // different from the one held at opening.
    m_asOf = analysisAsOf();
    connect(&TachoFiles::instance(), &Observable::changed, this, &CardHubViewModel::onFiles);
    CardInfringements::instance().watch(TachoFiles::instance(), analysisAsOf);
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await logged(std::move(task), "reload"); }(
        reload(!Travel::instance().report().has_value()));
}

void CardHubViewModel::close()
{
    // Also runs from the destructor, so a page closed earlier passes here a second time.
    if (m_closed)
        return;
    m_closed = true;
    disconnect(&TachoFiles::instance(), &Observable::changed, this, &CardHubViewModel::onFiles);
}

void CardHubViewModel::onFiles()
{
    if (m_closed)
        return;
    const std::optional<QDateTime> asOf = analysisAsOf();
    // An analysis that is missing or unreadable for a moment leaves m_asOf alone; when the same
    // time comes back, it does not count as new.
    if (!asOf || asOf == m_asOf)
        return;
    // Stored before the task starts, so further change signals with the same time do not start
    // another one.
    m_asOf = asOf;
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await logged(std::move(task), "compensations"); }(
        CardCompensations::instance().ensure());
}

// QCoro tasks begin running when called, so the stores refresh side by side and the loop at the
// end merely waits for them. Since each is wrapped in logged(), one failure does not keep the
// others from being awaited. No member is used, so a page destroyed meanwhile is no problem here.
QCoro::Task<void> CardHubViewModel::reload(bool travel)
{
    std::vector<QCoro::Task<void>> running;
    running.push_back(logged(filesThenAnalysis(), "card files"));
    running.push_back(logged(CardInfringements::instance().refresh(), "infringements"));
    running.push_back(logged(CardCompensations::instance().ensure(), "compensations"));
    if (travel) {
        Travel &t = Travel::instance();
        // A report already held is refreshed; without one, show() is called.
        running.push_back(logged(t.report() ? t.refresh() : t.show(), "travel"));
    }
    for (auto &task : running)
        co_await std::move(task);
}

void CardHubViewModel::refresh()
{
    [](QCoro::Task<void> task) -> QCoro::Task<void> { co_await logged(std::move(task), "refresh"); }(refreshTask());
}

QCoro::Task<void> CardHubViewModel::refreshTask()
{
    QPointer<CardHubViewModel> self(this);
    // Counts overlapping pulls. With two running, the first to finish lowers the count to 1 and
    // `refreshing` stays true; the second brings it to 0 and ends it.
    ++m_refreshes;
    m_refreshing = true;
    emit updated();
    co_await reload(true);
    if (!self)
        co_return;
    if (--self->m_refreshes == 0) {
        self->m_refreshing = false;
        emit self->updated();
    }
}

// --- body ------------------------------------------------------------------------------------------

QVariantList CardHubViewModel::tiles() const
{
    const TachoFiles &files = TachoFiles::instance();
    return {activitiesTile(files.analysis(), Clock::instance().nowUtc()).toMap(),
            infringementsTile(CardInfringements::instance().report()).toMap(),
            compensationsTile(CardCompensations::instance().current()).toMap(),
            travelTile(Travel::instance().report()).toMap()};
}

bool CardHubViewModel::hasWeek() const { return TachoFiles::instance().analysis().has_value(); }

QVariantList CardHubViewModel::weekRows() const
{
    QVariantList out;
    // The cardhub:: prefix is required, because inside the class the member of the same name hides
    // the free function.
    if (const auto &analysis = TachoFiles::instance().analysis())
        for (const WeekRow &row : cardhub::weekRows(*analysis, Clock::instance().nowUtc()))
            out.append(row.toMap());
    return out;
}

bool CardHubViewModel::hasFiles() const { return !TachoFiles::instance().files().isEmpty(); }
namespace {
// Counts the unsent files without building rows, which the page gets from m_files instead.
FilesCard filesHeadingNow()
{
    const QList<tacho::TachoFile> &files = TachoFiles::instance().files();
    return filesHeading(files.size(), std::count_if(files.cbegin(), files.cend(), [](const tacho::TachoFile &f) {
                            return !f.sent;
                        }));
}
} // namespace

QString CardHubViewModel::filesTitle() const { return filesHeadingNow().title; }
QString CardHubViewModel::filesSubtitle() const { return filesHeadingNow().subtitle; }
bool CardHubViewModel::filesAllSent() const { return filesHeadingNow().allSent; }

void CardHubViewModel::openTile(const QString &id)
{
    // The ids must match those the tile functions give; an unknown id opens nothing.
    Navigator &nav = Navigator::instance();
    if (id == u"activities")
        activity::CardActivityViewModel::open();
    else if (id == u"infringements")
        nav.push(kInfringementsPage);
    else if (id == u"compensations")
        nav.push(kCompensationsPage);
    else if (id == u"travel")
        TravelScreen::open();
}

} // namespace corvane::ui::cardhub
