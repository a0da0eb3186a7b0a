/*
 * Helpers for opening vehicle pages, passing C++ values by key, reading the connected tachograph's
 * name and preparing texts. stash() keeps a value under an integer key until unstash() hands it
 * out. pushPage() watches the navigator's stack to report when its page has gone.
 */
#include "ui/vehicles/vehicle_pages.h"

#include "api/api_error.h"
#include "i18n/tr.h"
#include "tacho/tacho_service.h"
#include "ui/navigator.h"
#include "ui/root_view.h"

#include <QHash>

#include <memory>

namespace corvane::ui::vehicles {

namespace {
TachoNameSource g_source;
QHash<int, std::any> g_stash;
int g_nextKey = 1;
} // namespace

void setTachoNameSource(TachoNameSource source)
{
    g_source = std::move(source);
}

// An installed source decides alone, even when it returns nothing; otherwise a missing service,
// link or name, or a blank name, gives nullopt.
std::optional<QString> linkedTachoName()
{
    if (g_source)
        return g_source();
    const tacho::TachoService *service = tacho::TachoService::instance();
    if (!service || service->link() != tacho::TachoLink::connected || !service->deviceName())
        return std::nullopt;
    const QString name = service->deviceName()->trimmed();
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

void followTacho(QObject *context, std::function<void()> onChange)
{
    if (tacho::TachoService *service = tacho::TachoService::instance())
        QObject::connect(service, &tacho::TachoService::changed, context, std::move(onChange));
}

int stash(std::any value)
{
    const int key = g_nextKey++;
    g_stash.insert(key, std::move(value));
    return key;
}

// take() removes the entry, so a second call with the same key gives an empty std::any.
std::any unstash(int key)
{
    return g_stash.take(key);
}

QUrl pageUrl(const char *file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Vehicles/") + QString::fromLatin1(file));
}

namespace {
bool onStack(const Navigator &nav, int pageId)
{
    for (int row = 0; row < nav.rowCount(); ++row)
        if (nav.data(nav.index(row), Navigator::PageIdRole).toInt() == pageId)
            return true;
    return false;
}
} // namespace

int pushPage(const QUrl &page, const QVariantMap &properties, QObject *context, std::function<void()> closed)
{
    Navigator &nav = Navigator::instance();
    const int id = nav.push(page, properties);
    // The slot disconnects itself, but the handle exists only once connect() returns, so the two
    // share it through this pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&nav, &Navigator::stackChanged, context, [&nav, id, connection, closed] {
        // Changes to other pages also arrive here; only the loss of this id counts.
        if (onStack(nav, id))
            return;
        QObject::disconnect(*connection);
        if (closed)
            closed();
    });
    return id;
}

// `error` must not be null. Exceptions not derived from std::exception, ApiError aside, end in the
// "no connection" text.
QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return i18n::tr(QStringLiteral("Няма връзка със сървъра"));
}

QString say(const char *text, const i18n::Args &args) { return i18n::tr(QString::fromUtf8(text), args); }

// " cb 1234 ab" becomes "CB1234AB"; blank input gives an empty string.
QString normalPlate(const QString &typed)
{
    QString out;
    for (const QChar ch : typed.trimmed().toUpper())
        if (!ch.isSpace())
            out += ch;
    return out;
}

Session *appSession()
{
    return RootView::appSession();
}

} // namespace corvane::ui::vehicles
