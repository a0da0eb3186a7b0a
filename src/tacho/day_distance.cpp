/*
 * Keeps the driven kilometres per day and estimates today's figure up to the present moment.
 * Setting a fetcher loads the stored days, forces a first refresh and starts a timer for later
 * ones; server and stored lists both go through replaceDays, which swaps the whole list and
 * announces it. todayKm adds to the server's figure what the odometer has gained since the
 * matching vehicle's last reading. Coroutines here can outlive the store, so they hold a QPointer
 * and check it after waiting.
 */
#include "tacho/day_distance.h"

#include "core/iso_time.h"
#include "platform/preferences.h"
#include "tacho/report_cache.h"
#include "tacho/tacho_service.h"

#include <algorithm>
#include <exception>

namespace corvane::tacho {

namespace {

// A member that must be a text when present; null counts as absent.
std::optional<QString> strictText(const Json &o, const char *key)
{
    const Json *m = json::member(o, key);
    if (!m || m->is_null())
        return std::nullopt;
    // Unlike the lenient helpers, a wrong kind raises here, and replaceDays lets that through, so
    // one bad vehicle rejects the whole list.
    if (!m->is_string())
        throw json::JsonError(std::string("vehicle \"") + key + "\" is not a text");
    return json::qstr(m->get<std::string>());
}

// A member that must be a number when present; null counts as absent.
std::optional<double> strictNumber(const Json &o, const char *key)
{
    const Json *m = json::member(o, key);
    if (!m || m->is_null())
        return std::nullopt;
    if (!m->is_number())
        throw json::JsonError(std::string("vehicle \"") + key + "\" is not a number");
    return m->get<double>();
}

DayKmVehicle vehicleFrom(const Json &o)
{
    DayKmVehicle v;
    v.plate = strictText(o, "plate");
    v.registration = strictText(o, "registration");
    v.tachograph = strictText(o, "tachograph");
    // The value is not kept; the call is there for its check, so a vehicle_id that is not a number
    // rejects the list. The same goes for "km" below.
    strictNumber(o, "vehicle_id");
    v.fromKm = strictNumber(o, "from_km");
    v.toKm = strictNumber(o, "to_km");
    strictNumber(o, "km");
    return v;
}

std::optional<QDateTime> timeOf(const Json &o, const char *key)
{
    const auto text = json::optString(o, key);
    return text ? iso::parse(*text) : std::nullopt;
}

// Maps Cyrillic capitals to the Latin capitals they look like. Small letters are not in the table,
// so the caller must convert to upper case first; `latin` is set only when the result is true.
bool isLookAlike(char16_t c, QChar &latin)
{
    static constexpr struct {
        char16_t cyrillic;
        char latin;
    } pairs[] = {{u'А', 'A'}, {u'В', 'B'}, {u'Е', 'E'}, {u'К', 'K'}, {u'М', 'M'}, {u'Н', 'H'},
                 {u'О', 'O'}, {u'Р', 'P'}, {u'С', 'C'}, {u'Т', 'T'}, {u'У', 'Y'}, {u'Х', 'X'}};
    for (const auto &p : pairs) {
        if (p.cyrillic == c) {
            latin = QLatin1Char(p.latin);
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<DayKm> DayKm::fromJson(const Json &j)
{
    if (!j.is_object())
        return std::nullopt;
    const Json *date = json::member(j, "date");
    const Json *km = json::member(j, "km");
    // Date and distance are the minimum for a day. Without them the entry is none and gets
    // skipped, which is milder than the error raised for bad vehicles.
    if (!date || !date->is_string() || !km || !km->is_number())
        return std::nullopt;
    DayKm d;
    d.date = json::qstr(date->get<std::string>());
    d.km = km->get<double>();
    // Any source other than "card", a missing one included, counts as "tacho".
    d.source = json::optString(j, "source") == QLatin1String("card") ? QStringLiteral("card") : QStringLiteral("tacho");
    d.isFinal = json::boolOr(j, "final", false);
    d.from = timeOf(j, "from");
    d.until = timeOf(j, "until");
    const Json *vehicles = json::member(j, "vehicles");
    if (vehicles && !vehicles->is_null()) {
        if (!vehicles->is_array())
            throw json::JsonError("\"vehicles\" is not a list");
        for (const Json &v : *vehicles) {
            if (v.is_object())
                d.vehicles.append(vehicleFrom(v));
        }
    }
    return d;
}

DayDistances::DayDistances(Clock *clock, Preferences *prefs, QObject *parent)
    : Observable(parent), m_clockPort(clock), m_prefsPort(prefs)
{
}

DayDistances::~DayDistances() { delete m_timer.data(); }

DayDistances &DayDistances::instance()
{
    static DayDistances store;
    return store;
}

// Looked up on each call, so a store built without its own clock or preferences uses the shared
// ones.
Clock &DayDistances::clock() const { return m_clockPort ? *m_clockPort : Clock::instance(); }
Preferences &DayDistances::prefs() const { return m_prefsPort ? *m_prefsPort : Preferences::instance(); }

void DayDistances::log(const QString &text) const { logReportLine(QStringLiteral("day km: ") + text); }

DayDistances::Token DayDistances::setFetcher(Fetcher fetcher)
{
    // The old timer goes first, so replacing a fetcher never leaves two running; deleting a null
    // pointer does nothing.
    delete m_timer.data();
    const Token token = m_fetcher.set(std::move(fetcher));
    // Setting an empty fetcher ends here without a timer, and the days already held stay.
    if (m_fetcher) {
        loadThenRefresh(); // not awaited; never fails
        m_timer = clock().every(refreshEvery, this, [this] { refresh(); });
    }
    notifyChanged();
    return token;
}

bool DayDistances::clearFetcher(Token token)
{
    // When the hook turns the token down, the timer must keep running for the fetcher still in
    // place.
    if (!m_fetcher.clear(token))
        return false;
    delete m_timer.data();
    notifyChanged();
    return true;
}

QCoro::Task<void> DayDistances::loadThenRefresh()
{
    // The store may be destroyed during the wait, and calling refresh() on it would then use freed
    // memory.
    QPointer<DayDistances> self(this);
    co_await load();
    if (self)
        co_await refresh(true);
}

QCoro::Task<void> DayDistances::load()
{
    if (m_loaded)
        co_return;
    // Set before reading, so a failed read is not repeated and a later call cannot put stored days
    // over newer ones from the server.
    m_loaded = true;
    try {
        const auto stored = prefs().getString(kPrefKey);
        if (!stored)
            co_return;
        replaceDays(json::parseOrThrow(stored->toUtf8()));
    } catch (const std::exception &e) {
        log(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> DayDistances::refresh(bool force)
{
    // While a request runs, further calls return at once without waiting for it, forced ones
    // included.
    if (!m_fetcher || m_busy)
        co_return;
    Clock &time = clock();
    // The monotonic clock keeps the interval right when the computer's time is changed. The mark
    // is set only after an answer has come, so a failed request does not hold back the next
    // attempt.
    if (!force && m_lastFetchMonotonic && time.monotonic() - *m_lastFetchMonotonic < throttle)
        co_return;
    m_busy = true;
    QPointer<DayDistances> self(this);
    std::exception_ptr failure;
    try {
        const QDateTime now = time.nowUtc();
        // A copy held by this coroutine, so the function stays alive if the fetcher is cleared
        // during the request.
        const Fetcher fetch = m_fetcher.function();
        // Both ends count, hence the minus one: were spanDays 7 and today the 10th, the request
        // would run from the 4th to the 10th.
        const std::optional<Json> answer = co_await fetch(utcDay(now.addDays(-(spanDays - 1))), utcDay(now));
        // From here on members are touched, so the store must still exist.
        if (!self)
            co_return;
        m_lastFetchAt = time.nowLocal();
        m_lastFetchMonotonic = time.monotonic();
        const Json *days = answer ? json::optArray(*answer, "days") : nullptr;
        if (days && replaceDays(*days)) {
            try {
                // The server's list is stored as it came, so load() can read it back through the
                // same replaceDays.
                prefs().setString(kPrefKey, json::toQString(*days));
            } catch (...) {
                // The days are shown; a preferences store that cannot keep them costs only the restart copy.
            }
        }
    } catch (...) {
        // Only saved here, because logging uses the store and the request may have failed after it
        // was destroyed.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        log(errorText(failure));
    // Reached after success and failure alike; otherwise one failed request would block later
    // ones.
    m_busy = false;
}

bool DayDistances::replaceDays(const Json &days)
{
    if (!days.is_array())
        return false;
    // Parsed into a separate list first, so an entry that raises leaves the shown days untouched.
    QList<DayKm> parsed;
    for (const Json &item : days) {
        if (auto day = DayKm::fromJson(item))
            parsed.append(std::move(*day));
    }
    // Dates written yyyy-MM-dd sort correctly as text, here newest first. Equal dates keep the
    // server's order, and today() takes the first of them.
    std::stable_sort(parsed.begin(), parsed.end(), [](const DayKm &a, const DayKm &b) { return a.date > b.date; });
    m_days = std::move(parsed);
    notifyChanged();
    return true;
}

std::optional<DayKm> DayDistances::today() const
{
    // The day changes at midnight UTC: at 00:30 in a UTC+2 zone it is still 22:30 of the day
    // before, and that day's entry is returned.
    const QString day = utcDay(clock().nowUtc());
    for (const DayKm &d : m_days) {
        if (d.date == day)
            return d;
    }
    return std::nullopt;
}

std::optional<double> DayDistances::todayKm(const TachoService &service) const
{
    return todayKm(service.odometerKm(), service.plate(), service.deviceName());
}

std::optional<double> DayDistances::todayKm(std::optional<double> odometerKm, const std::optional<QString> &plate,
                                            const std::optional<QString> &tachographName) const
{
    const std::optional<DayKm> day = today();
    if (!day)
        return std::nullopt;
    // Without an odometer reading there is nothing to add, so the server's figure stands.
    if (!odometerKm)
        return day->km;
    const QString key = plateKey(plate);
    const QString name = tachographName.value_or(QString()).trimmed();
    std::optional<double> lastKm;
    for (const DayKmVehicle &v : day->vehicles) {
        // Either the tachograph name or one of the two plates is enough. Empty values are ruled
        // out first, since a missing plate on both sides would otherwise count as a match.
        const bool matches = (!name.isEmpty() && v.tachograph == name)
                             || (!key.isEmpty() && (plateKey(v.plate) == key || plateKey(v.registration) == key));
        // A vehicle can appear more than once in a day; its highest end reading is the latest, and
        // counting from a lower one would add kilometres twice.
        if (matches && v.toKm && (!lastKm || *v.toKm > *lastKm))
            lastKm = v.toKm;
    }
    if (!lastKm)
        return day->km;
    const double progress = *odometerKm - *lastKm;
    // With 250 km for the day, a last reading of 100200 and an odometer at 100230, the result is
    // 280. An odometer at or below the last reading, or ahead by maxProgressKm or more, adds
    // nothing.
    return progress > 0 && progress < maxProgressKm ? day->km + progress : day->km;
}

QString DayDistances::utcDay(const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyy-MM-dd")); }

QString DayDistances::plateKey(const std::optional<QString> &plate)
{
    // Upper case comes first because the look-alike table holds capitals only. "ab-12.3 c" becomes
    // "AB123C", and the same plate typed in Cyrillic look-alikes gives the same key.
    const QString upper = plate.value_or(QString()).toUpper();
    QString key;
    key.reserve(upper.size());
    for (const QChar c : upper) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.'))
            continue;
        QChar latin;
        key.append(isLookAlike(c.unicode(), latin) ? latin : c);
    }
    return key;
}

void DayDistances::reset()
{
    // Stopped first, so no further timed refresh runs on the cleared store.
    delete m_timer.data();
    m_fetcher = {};
    m_days.clear();
    m_lastFetchAt.reset();
    m_lastFetchMonotonic.reset();
    m_loaded = false;
    m_busy = false;
    notifyChanged();
}

} // namespace corvane::tacho
