/*
 * Leads the driver through pairing a tachograph, one page per step, and joins the last steps to
 * the live service. guideSteps holds the fixed content, while GuideModel keeps the current page
 * and the arrow presses made on it; display text, highlighted key and hint are all worked out from
 * that one count, so they agree. A search may make the service forget its device, choosing one
 * moves on to the code step, and done() reports the link. Closing the guide, at the latest in the
 * destructor, asks the service to keep the previous device if a search had given it up.
 */
#include "ui/tacho/tacho_guide.h"

#include "i18n/tr.h"
#include "ui/navigator.h"

#include <QUrl>

#include <algorithm>

namespace corvane::ui::tacho {

using corvane::tacho::TachoLink;


namespace {

const char *keyId(GuideKey key)
{
    // Indexed by the enum value, so the order must follow GuideKey. step() hands these names to
    // QML and tapKey compares with the same table, which keeps both directions in agreement.
    static const char *const ids[] = {"back", "up", "down", "ok"};
    return ids[int(key)];
}

} // namespace

// A sample for the drawn display of the last step; the real code appears on the phone and the
// tachograph.
QString exampleCode()
{
    return QStringLiteral("482 193");
}

// The position of a step matters: index 4 is the step with the device list and index 5 the one
// with the code, and step(), choose() and chooseAgain() use those numbers directly. Inserting a
// step before them means changing all three. A step without a key has nothing to press, and a
// press count above 1 makes the step an exercise that counts taps.
QList<GuideStep> guideSteps()
{
    // Built on each call, so the texts pass through the translation every time.
    return {
        {i18n::tr(QStringLiteral("Главното меню")),
         i18n::tr(QStringLiteral("Камионът е на контакт. На тахографа натисни OK – отваря се главното меню.")),
         {i18n::tr(QStringLiteral("ГЛАВНО МЕНЮ"))}, GuideKey::ok, 1},
        {i18n::tr(QStringLiteral("Въвеждане водач 1")),
         i18n::tr(QStringLiteral("Със стрелките намери „Въвеждане водач 1“ и натисни OK.")),
         {i18n::tr(QStringLiteral("► Въвеждане")), i18n::tr(QStringLiteral("   водач 1"))}, GuideKey::ok, 1},
        {i18n::tr(QStringLiteral("Водач 1 Bluetooth")),
         i18n::tr(QStringLiteral("Натисни стрелката 4 пъти, докато се покаже „Водач 1 Bluetooth“, и натисни OK.\n"
                                 "Можеш да натискаш стрелката и тук на екрана – за упражнение.")),
         {i18n::tr(QStringLiteral("Водач 1")), QStringLiteral("Bluetooth")}, GuideKey::down, 4},
        {i18n::tr(QStringLiteral("Свързване")), i18n::tr(QStringLiteral("На дисплея пише „Свързване“. Натисни пак OK.")),
         {i18n::tr(QStringLiteral("Свързване"))}, GuideKey::ok, 1},
        {i18n::tr(QStringLiteral("Моля, свържете")),
         i18n::tr(QStringLiteral("Тахографът чака телефона. Включи Bluetooth на телефона и избери тахографа на твоя камион "
                           "(„DTCO…“ с номера, който е на дисплея) – списъкът е отдолу.")),
         {i18n::tr(QStringLiteral("Моля,")), i18n::tr(QStringLiteral("свържете"))}, std::nullopt, 1},
        {i18n::tr(QStringLiteral("Код и потвърждение")),
         i18n::tr(QStringLiteral("Телефонът показва код. Сравни го с кода на дисплея на тахографа. Ако е същият – на телефона "
                           "натисни „Сдвояване“ (Pair), а на тахографа натисни стрелката нагоре, докато се покаже „Да“, и OK.")),
         {exampleCode(), i18n::tr(QStringLiteral("▲ Да"))}, GuideKey::up, 1},
    };
}

QString keyName(GuideKey key)
{
    switch (key) {
    case GuideKey::back:
        return i18n::tr(QStringLiteral("назад"));
    case GuideKey::up:
        return i18n::tr(QStringLiteral("стрелката нагоре"));
    case GuideKey::down:
        return i18n::tr(QStringLiteral("стрелката"));
    // Leaves the switch for the return at the end, which also gives a value outside the enum a
    // result.
    case GuideKey::ok:
        break;
    }
    return QStringLiteral("OK");
}

GuideModel::~GuideModel()
{
    close();
}

void GuideModel::setServiceObject(QObject *service)
{
    auto *s = qobject_cast<TachoService *>(service);
    if (s == m_service)
        return;
    QObject::disconnect(m_listener);
    m_service = s;
    if (s)
        m_listener = connect(s, &Observable::changed, this, &GuideModel::changed);
    emit changed();
}

QStringList GuideModel::displayLines(int i) const
{
    const QList<GuideStep> steps = guideSteps();
    if (i < 0 || i >= steps.size())
        return {};
    const GuideStep &s = steps[i];
    // The presses belong to the current page; another page is described as if untouched, even
    // while the driver is halfway through this one.
    const int made = i == m_page ? m_presses : 0;
    // In the step with 4 presses, 3 taps give "3 of 4" on the display, and the fourth brings up
    // the step's own lines.
    if (s.presses > 1 && made < s.presses)
        return {i18n::tr(QStringLiteral("Въвеждане водач 1")),
                i18n::tr(QStringLiteral("▼ натиснато {done} от {total}"),
                   {{QStringLiteral("done"), made}, {QStringLiteral("total"), s.presses}})};
    return s.lines;
}

std::optional<GuideKey> GuideModel::pulseKey(int i) const
{
    const QList<GuideStep> steps = guideSteps();
    if (i < 0 || i >= steps.size())
        return std::nullopt;
    const GuideStep &s = steps[i];
    const int made = i == m_page ? m_presses : 0;
    // Once the counted presses are made, the highlight moves from the arrow to OK. With 4 presses
    // it stays on the arrow for 0 to 3 taps and changes at the fourth. Steps with a single press
    // keep their own key.
    if (s.presses > 1 && made >= s.presses)
        return GuideKey::ok;
    return s.key;
}

QString GuideModel::hint(int i) const
{
    const QList<GuideStep> steps = guideSteps();
    // The key is tested here because it is read without a check further down; a step with no key
    // gets an empty hint.
    if (i < 0 || i >= steps.size() || !steps[i].key)
        return {};
    const GuideStep &s = steps[i];
    if (s.presses <= 1)
        return i18n::tr(QStringLiteral("Натисни {key}"), {{QStringLiteral("key"), keyName(*s.key)}});
    const int made = i == m_page ? m_presses : 0;
    // After one of 4 presses the hint asks for 3 more. The difference cannot go below zero,
    // because tap() stops counting at the total.
    if (made < s.presses)
        return i18n::tr(QStringLiteral("Стрелката: {count} пъти още"), {{QStringLiteral("count"), s.presses - made}});
    return i18n::tr(QStringLiteral("Сега OK"));
}

QVariantMap GuideModel::step(int i) const
{
    const QList<GuideStep> steps = guideSteps();
    if (i < 0 || i >= steps.size())
        return {};
    // Taken from pulseKey rather than from the step, so QML sees the change to OK. No key is
    // passed on as an empty string.
    const std::optional<GuideKey> key = pulseKey(i);
    return {{QStringLiteral("number"), i + 1},
            {QStringLiteral("title"), steps[i].title},
            {QStringLiteral("text"), steps[i].text},
            {QStringLiteral("lines"), displayLines(i)},
            {QStringLiteral("key"), key ? QString::fromLatin1(keyId(*key)) : QString()},
            {QStringLiteral("hint"), hint(i)},
            {QStringLiteral("nearby"), i == 4},
            {QStringLiteral("phoneCode"), i == 5}};
}

void GuideModel::tap(int i, GuideKey key)
{
    const QList<GuideStep> steps = guideSteps();
    // The range is tested as well as the page, because go() limits m_page by donePage and not by
    // the number of steps.
    if (i != m_page || i < 0 || i >= steps.size())
        return;
    const GuideStep &s = steps[i];
    // Just the down arrow counts, in a step that asks for several presses, and not past its total.
    // Other keys change nothing, so a wrong tap costs the driver no progress.
    if (s.presses > 1 && key == GuideKey::down && m_presses < s.presses) {
        ++m_presses;
        emit changed();
    }
}

void GuideModel::tapKey(int i, const QString &key)
{
    // A name that is not in the table matches no key and is ignored.
    for (GuideKey k : {GuideKey::back, GuideKey::up, GuideKey::down, GuideKey::ok})
        if (key == QLatin1String(keyId(k)))
            tap(i, k);
}

void GuideModel::go(int i)
{
    i = std::clamp(i, 0, int(donePage));
    // Going to the page already shown still does something when presses were made: it sets the
    // exercise back to zero.
    if (i == m_page && m_presses == 0)
        return;
    m_page = i;
    m_presses = 0;
    emit changed();
}

void GuideModel::search()
{
    // The task is dropped on purpose: the coroutine starts at once, runs to its first wait and
    // finishes by itself, so QML has nothing to wait for.
    searchNow();
}

QCoro::Task<void> GuideModel::searchNow()
{
    // Guide and service can both be destroyed while the coroutine waits, so each is held by a
    // guarded pointer and tested again afterwards. The local copy also keeps the search on the
    // service it began with, even if another is set meanwhile.
    QPointer<GuideModel> self(this);
    QPointer<TachoService> service = m_service;
    if (!service)
        co_return;
    // Bluetooth being off is the one issue dealt with here; with any other the search goes on
    // directly. If turning it on fails, the search still continues.
    if (service->bleIssue() == corvane::tacho::BleIssue::off) {
        try {
            co_await service->turnOnBluetooth();
        } catch (...) {
            // The card below shows what is still wrong.
        }
        if (!self || !service)
            co_return;
    }
    if (!service->deviceId()) {
        service->rescan();
    } else {
        // A known device has to be given up before another can be chosen. The flag records that
        // this guide did so, which close() needs in order to call keepPrevious; it is set before
        // the call so that it already holds when changes arrive.
        m_changing = true;
        service->changeDevice();
        emit changed();
    }
}

void GuideModel::choose(const QString &id)
{
    if (!m_service)
        return;
    const auto &nearby = m_service->nearby();
    for (auto it = nearby.cbegin(); it != nearby.cend(); ++it) {
        if (it->id == id) {
            m_service->choose(*it);
            // Moves on to the code step, the sixth page. The loop must end here, since choosing
            // may change the devices being iterated over.
            go(5);
            return;
        }
    }
}

void GuideModel::rescan()
{
    if (m_service)
        m_service->rescan();
}

void GuideModel::retry()
{
    if (m_service)
        m_service->retry();
}

void GuideModel::troubleRetry()
{
    // While a device is still being chosen there is no connection to repeat, so the search is
    // repeated instead. In other states the service retries.
    if (m_service && m_service->link() == TachoLink::choose)
        m_service->rescan();
    else
        retry();
}

void GuideModel::chooseAgain()
{
    // The page changes first, so the list is in view when the search starts, even if turning on
    // Bluetooth takes a while.
    go(4);
    search();
}

void GuideModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    QObject::disconnect(m_listener);
    // A guide that gave up no device leaves the service alone. The flag stays set after a
    // successful choice too, so the service itself must tell whether there is something to take
    // back. Listening has stopped by then, so its changes no longer reach this model.
    if (m_changing && m_service)
        m_service->keepPrevious();
}

QVariantList GuideModel::nearbyRows() const
{
    QVariantList out;
    if (!m_service)
        return out;
    auto row = [&out](const char *kind, const QString &text, const QString &subtitle = {}, const QString &id = {}) {
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                               {QStringLiteral("text"), text},
                               {QStringLiteral("subtitle"), subtitle},
                               {QStringLiteral("id"), id}});
    };
    // Decides what the list is for: while choosing, it shows the progress of the search and a
    // note; otherwise it offers to start a new search. Devices in sight are listed either way.
    const bool choosing = m_service->link() == TachoLink::choose;
    QList<FoundTacho> found = m_service->nearby().values();
    // Strongest first, with a missing reading counted as -999 and placed last; equal readings keep
    // their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundTacho &a, const FoundTacho &b) { return a.rssi.value_or(-999) > b.rssi.value_or(-999); });
    if (m_service->bleIssue())
        row("bleIssue", {});
    if (!choosing) {
        const auto &name = m_service->deviceName();
        row("search", name ? i18n::tr(QStringLiteral("Търси наново (сега: {name})"), {{QStringLiteral("name"), *name}})
                           : i18n::tr(QStringLiteral("Търси тахографа")));
    }
    // Shown while there is nothing else to report: a found device or a Bluetooth issue takes its
    // place.
    if (choosing && found.isEmpty() && !m_service->bleIssue())
        row("searching", i18n::tr(QStringLiteral("Търся тахографи наблизо…")));
    if (m_service->troubleText())
        row("trouble", *m_service->troubleText());
    for (const FoundTacho &f : found)
        row("device", f.name,
            i18n::tr(QStringLiteral("Сигнал {rssi} dBm – най-силният е най-близо"),
               {{QStringLiteral("rssi"), f.rssi ? QString::number(*f.rssi) : QStringLiteral("?")}}),
            f.id);
    // The warning about other trucks makes sense when there are devices to choose from, so it
    // follows them at the end.
    if (choosing && !found.isEmpty())
        row("note", i18n::tr(QStringLiteral("Наблизо може да има и други камиони – избери този с номера от дисплея на твоя тахограф.")));
    return out;
}

QVariantMap GuideModel::done() const
{
    // No service counts as not connected, so the waiting text appears. Both results carry the same
    // four keys, with trouble empty when there is none, so QML can read them without checking.
    const bool connected = m_service && m_service->link() == TachoLink::connected;
    if (connected) {
        const QString name = m_service->deviceName().value_or(i18n::tr(QStringLiteral("тахограф")));
        return {{QStringLiteral("connected"), true},
                {QStringLiteral("title"), i18n::tr(QStringLiteral("Свързан: {name}"), {{QStringLiteral("name"), name}})},
                {QStringLiteral("text"),
                 i18n::tr(QStringLiteral("Готово. Приложението само чете времената, километража и GPS от тахографа – не променя "
                                   "нищо в него. Следващия път се свързва само, щом камионът е на контакт."))},
                {QStringLiteral("trouble"), QString()}};
    }
    return {{QStringLiteral("connected"), false},
            {QStringLiteral("title"), i18n::tr(QStringLiteral("Чакам тахографа…"))},
            {QStringLiteral("text"),
             i18n::tr(QStringLiteral("Ако не се свърже до минута: върни се на стъпка 1 и опитай пак. Телефонът трябва да е до "
                               "тахографа, а камионът – на контакт."))},
            {QStringLiteral("trouble"), m_service ? m_service->troubleText().value_or(QString()) : QString()}};
}

int GuideModel::open(TachoService *service)
{
    return Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/TachoGuide.qml")),
                                      {{QStringLiteral("service"), QVariant::fromValue<QObject *>(service)}});
}

} // namespace corvane::ui::tacho
