/*
 * Builds the texts of the version row and runs the driver's release check. The constructor takes
 * the channel from the updater, subscribes to its changes and then reads the package information;
 * until that arrives the title goes without a number. A check marks the row busy, awaits the
 * updater, clears the mark and sends a message unless a newer version was found. The updater is
 * asked for again at each use, since its source may give another one, or none, later.
 */
#include "ui/settings_screen/version_row.h"

#include "core/clock.h"
#include "i18n/tr.h"
#include "package_version.h"
#include "ui/log.h"
#include "ui/settings_screen/run_logged.h"

#include <utility>

namespace corvane::ui::settings {


PackageInfo VersionRowModel::builtPackage()
{
    // Both macros must expand to string literals, as QStringLiteral takes nothing else.
    return {QStringLiteral(CORVANE_PACKAGE_VERSION), QStringLiteral(CORVANE_PACKAGE_BUILD)};
}

std::optional<QString> VersionRowModel::storeName(const QString &channel) { return channelStoreName(channel); }

VersionRowModel::VersionRowModel(QObject *parent)
    : VersionRowModel([] { return AppUpdater::current(); }, Clock::instance(),
                      []() -> QCoro::Task<std::optional<PackageInfo>> { co_return builtPackage(); }, parent)
{
}

VersionRowModel::VersionRowModel(UpdaterSource updater, Clock &clock, PackageSource package, QObject *parent)
    : QObject(parent)
    , m_updater(std::move(updater))
    , m_clock(clock)
{
    // Read once: the channel stays as found here, even when followUpdater later moves to another
    // updater.
    if (AppUpdater *checker = m_updater())
        m_channel = checker->channel();
    followUpdater();
    readPackage(std::move(package));
}

// The source is taken by value so that the function object lives in this coroutine's frame for as
// long as the coroutine it made is awaited.
QCoro::Task<void> VersionRowModel::readPackage(PackageSource source)
{
    QPointer<VersionRowModel> self(this);
    std::optional<PackageInfo> package;
    try {
        package = co_await source();
    } catch (...) {
        qCWarning(lcUi) << "the package information could not be read";
    }
    // A source that threw and one that had nothing to give both leave the optional empty, and the
    // title stays without a number.
    if (!self || !package)
        co_return;
    m_package = std::move(package);
    emit updated();
}

void VersionRowModel::followUpdater()
{
    AppUpdater *checker = m_updater();
    // Connecting again to the same updater would emit updated twice for each change.
    if (checker == m_followed)
        return;
    if (m_followed)
        disconnect(m_followed, nullptr, this, nullptr);
    m_followed = checker;
    if (checker)
        connect(checker, &AppUpdater::changed, this, &VersionRowModel::updated);
}

QString VersionRowModel::title() const
{
    if (!m_package)
        return i18n::tr(QStringLiteral("Версия"));
    return i18n::tr(QStringLiteral("Версия {version} ({build})"),
              {{QStringLiteral("version"), m_package->version}, {QStringLiteral("build"), m_package->build}});
}

// Gives one or two lines: the store line needs a channel that names a store, the check line is
// always there. The time is printed as given, so lines() converts it to the clock's zone first;
// 14:05 there ends as "Последна проверка 14:05".
QString VersionRowModel::linesFor(const std::optional<QString> &channel, const std::optional<QDateTime> &lastChecked)
{
    QStringList out;
    if (const auto store = channel ? storeName(*channel) : std::nullopt)
        out << i18n::tr(QStringLiteral("Новите версии идват от {store}"), {{QStringLiteral("store"), *store}});
    if (lastChecked)
        out << i18n::tr(QStringLiteral("Последна проверка {time}"),
                  {{QStringLiteral("time"), lastChecked->toString(QStringLiteral("HH:mm"))}});
    else
        out << i18n::tr(QStringLiteral("Нови версии се проверяват при пускане и на всеки 6 ч"));
    return out.join(QLatin1Char('\n'));
}

QString VersionRowModel::lines() const
{
    std::optional<QDateTime> at;
    const AppUpdater *checker = m_updater();
    if (checker && checker->lastChecked())
        at = toDateTime(*checker->lastChecked()).toTimeZone(m_clock.localZone());
    return linesFor(m_channel, at);
}

void VersionRowModel::check() { runLogged(runCheck(), "the release check"); }

QCoro::Task<void> VersionRowModel::runCheck()
{
    AppUpdater *checker = m_updater();
    if (!checker || m_busy)
        co_return;
    followUpdater();
    // Set before the first suspension, so a second call made during the check returns at the top.
    m_busy = true;
    emit updated();
    QPointer<VersionRowModel> self(this);
    UpdateCheck result = UpdateCheck::failed;
    try {
        result = co_await checker->checkNow();
    } catch (...) {
        result = UpdateCheck::failed;
    }
    if (!self)
        co_return;
    // Reached after a thrown check as well, because the catch above turns it into a failed result;
    // otherwise the row would stay busy.
    m_busy = false;
    emit updated();
    switch (result) {
    case UpdateCheck::newer:
        break; // the checker has shown its dialog
    case UpdateCheck::upToDate:
        emit message(i18n::tr(QStringLiteral("Имаш последната версия.")));
        break;
    case UpdateCheck::failed:
        emit message(i18n::tr(QStringLiteral("Няма връзка със сървъра – опитай пак.")));
        break;
    }
}

} // namespace corvane::ui::settings
