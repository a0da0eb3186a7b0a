/*
 * Lets the user choose the time zone in which card activities are shown. ActivityZones::pick()
 * starts a coroutine that loads the store, builds the rows, opens the QML sheet over the window
 * and waits for its answer, then stores a changed choice and reports through picked(). A choice is
 * a text: "utc", "phone" or a zone id. Pages and windows can close during the waits, so pointers
 * used after one are guarded.
 */
#include "ui/card_activity_screen/activity_zone.h"

#include "core/next_signal.h"
#include "i18n/tr.h"
#include "ui/log.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

namespace corvane::ui::activity {

namespace {

// The id is an IANA zone id, and the name is the Bulgarian text that i18n::tr() looks up at each
// call.
struct ZoneEntry {
    const char *id;
    const char *name;
};

constexpr ZoneEntry kZones[] = {
    {"Europe/Sofia", "София"},         {"Europe/Bucharest", "Букурещ"},   {"Europe/Athens", "Атина"},
    {"Europe/Istanbul", "Истанбул"},   {"Europe/Belgrade", "Белград"},    {"Europe/Skopje", "Скопие"},
    {"Europe/Budapest", "Будапеща"},   {"Europe/Vienna", "Виена"},        {"Europe/Prague", "Прага"},
    {"Europe/Warsaw", "Варшава"},      {"Europe/Berlin", "Берлин"},       {"Europe/Amsterdam", "Амстердам"},
    {"Europe/Brussels", "Брюксел"},    {"Europe/Paris", "Париж"},         {"Europe/Rome", "Рим"},
    {"Europe/Madrid", "Мадрид"},       {"Europe/Lisbon", "Лисабон"},      {"Europe/London", "Лондон"},
    {"Europe/Dublin", "Дъблин"},       {"Europe/Copenhagen", "Копенхаген"}, {"Europe/Stockholm", "Стокхолм"},
    {"Europe/Oslo", "Осло"},           {"Europe/Helsinki", "Хелзинки"},   {"Europe/Vilnius", "Вилнюс"},
    {"Europe/Kyiv", "Киев"},           {"Europe/Chisinau", "Кишинев"},    {"Europe/Moscow", "Москва"},
    {"Asia/Tbilisi", "Тбилиси"},
};

// Carries a QML sheet's finished(var) to a signal that a coroutine can await.
class SheetWait : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void done(const QVariant &result) { emit finished(result); }
signals:
    void finished(const QVariant &result);
};

} // namespace

std::vector<ActivityZone> activityZones()
{
    std::vector<ActivityZone> out;
    out.reserve(std::size(kZones));
    for (const ZoneEntry &z : kZones)
        out.push_back({QString::fromLatin1(z.id), i18n::tr(QString::fromUtf8(z.name))});
    return out;
}

QString activityZoneName(const QString &zone, const std::optional<QString> &phone)
{
    if (zone == u"utc")
        return i18n::tr(QStringLiteral("UTC (като тахографа)"));
    // With a known phone zone its id is put in brackets after the name; otherwise the plain
    // wording is used.
    if (zone == u"phone")
        return phone ? i18n::tr(QStringLiteral("Времето на телефона ({zone})"), {{QStringLiteral("zone"), *phone}})
                     : i18n::tr(QStringLiteral("Времето на телефона"));
    for (const ZoneEntry &z : kZones)
        if (zone == QLatin1String(z.id))
            return i18n::tr(QString::fromUtf8(z.name));
    // A zone not in the table is shown by its id.
    return zone;
}

QVariantList zoneSheetRows(const QString &current, const std::optional<QString> &phone)
{
    auto row = [&](const QString &value, const QString &title, const QString &subtitle, bool divider) {
        return QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("selected"), value == current},
                           {QStringLiteral("divider"), divider}};
    };
    QVariantList rows;
    rows << row(QStringLiteral("utc"), activityZoneName(QStringLiteral("utc")),
                i18n::tr(QStringLiteral("Денят е като на тахографа и на разпечатката")), false);
    rows << row(QStringLiteral("phone"), activityZoneName(QStringLiteral("phone"), phone),
                i18n::tr(QStringLiteral("Сменя се, когато телефонът смени часовата зона")), false);
    // The divider is set on the first city row alone, to part the cities from the two special
    // choices.
    bool first = true;
    for (const ActivityZone &z : activityZones()) {
        rows << row(z.id, z.name, z.id, first);
        first = false;
    }
    return rows;
}

// Returns whether a new choice was stored: no value (a dismissed sheet) and the current choice
// both give false. The value is taken by copy because a reference could dangle across the
// co_await; the store is a reference and must outlive the task.
QCoro::Task<bool> takeZoneChoice(tacho::CardActivities &store, std::optional<QString> value)
{
    if (!value || *value == store.zoneChoice())
        co_return false;
    co_await store.choose(*value);
    co_return true;
}

// Opens a sheet and gives its answer, or nullopt when it cannot open, is closed with its window,
// or answers undefined or null. The context is a plain pointer, so it is used just before the
// first co_await.
QCoro::Task<std::optional<QVariant>> sheetResult(QQuickItem *context, QString file, QVariantMap properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCWarning(lcUi) << "no screen to open" << file << "over";
        co_return std::nullopt;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/CardActivity/") + file));
    // In the engine's own context: the sheet outlives a page that closes under it.
    QObject *sheet = component.beginCreate(engine->rootContext());
    if (!sheet) {
        qCWarning(lcUi) << file << "did not load:" << component.errorString();
        co_return std::nullopt;
    }
    // The window's content item owns the sheet, so it survives the page that asked but not the
    // window.
    QQuickItem *host = context->window() ? context->window()->contentItem() : context;
    sheet->setParent(host);
    // Must stand between beginCreate() and completeCreate(), so that the sheet's bindings and
    // completion handlers already see the values.
    component.setInitialProperties(sheet, properties);
    component.completeCreate();
    QPointer<QObject> guard(sheet);
    auto *wait = new SheetWait(sheet);
    // The signal is declared in QML and has no C++ member to point to, hence the connection by
    // text; a var parameter arrives as QVariant.
    QObject::connect(sheet, SIGNAL(finished(QVariant)), wait, SLOT(done(QVariant)));
    QMetaObject::invokeMethod(sheet, "open");
    // A sheet that goes unanswered (its window closes) gives no result.
    auto finished = nextSignal(wait, &SheetWait::finished);
    const auto said = co_await std::move(finished);
    if (guard)
        guard->deleteLater();
    if (!said)
        co_return std::nullopt;
    const QVariant &result = std::get<0>(*said);
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<bool> pickActivityZone(QQuickItem *context)
{
    QPointer<QQuickItem> caller(context);
    tacho::CardActivities &store = tacho::CardActivities::instance();
    // The stored choice and phone zone are read after loading, so that the sheet marks the right
    // row.
    co_await store.load();
    const std::optional<QString> phone = store.phoneZone();
    // The page may have closed during the load, which leaves nothing to open the sheet over.
    if (!caller)
        co_return false;
    QVariantMap properties;
    properties.insert(QStringLiteral("rows"), zoneSheetRows(store.zoneChoice(), phone));
    const auto value = co_await sheetResult(caller, QStringLiteral("ZoneSheet.qml"), std::move(properties));
    std::optional<QString> chosen;
    if (value)
        chosen = value->toString();
    co_return co_await takeZoneChoice(store, std::move(chosen));
}

QString ActivityZones::name(const QString &zone) const
{
    return activityZoneName(zone, tacho::CardActivities::instance().phoneZone());
}

void ActivityZones::pick(QQuickItem *context)
{
    // The lambda captures nothing: captures would die with the temporary lambda at the first
    // suspension, while parameters are copied into the coroutine's frame.
    [](QPointer<ActivityZones> self, QQuickItem *context) -> QCoro::Task<void> {
        bool changed = false;
        try {
            changed = co_await pickActivityZone(context);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "zone choice:" << e.what();
        }
        if (self)
            emit self->picked(changed);
    }(this, context);
}

} // namespace corvane::ui::activity

#include "activity_zone.moc"
