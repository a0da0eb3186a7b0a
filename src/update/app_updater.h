#pragma once

#include "core/clock.h"
#include "core/observable.h"
#include "update/app_release.h"
#include "update/release_presenter.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane {

// The outcome of a check the driver asked for.
enum class UpdateCheck { newer, upToDate, failed };

QString toString(UpdateCheck check);

// Asks the release feed whether a newer build exists and shows it: 800 ms after start, every 6 h,
// on return after a long absence and when the driver asks. A release the driver put off is not
// shown again by the periodic checks; a mandatory one cannot be put off. Event-loop thread only.
class AppUpdater : public Observable {
    Q_OBJECT
public:
    // The server base URL (without "/v1") at the moment of a check.
    using ServerBase = std::function<QString()>;

    static constexpr Millis startDelay{800};
    static constexpr std::chrono::seconds period{21'600};
    static constexpr std::chrono::seconds feedTimeout{15};
    static constexpr Millis rootPoll{250};
    static constexpr int rootPolls = 20;

    // `buildNumber` is the installed build as text (0 when it is not a whole number);
    // `installerStore` what the platform reports, empty on the desktop. The newest updater is current().
    AppUpdater(Clock &clock, ServerBase server, ReleasePresenter &presenter, QString buildNumber,
               QString installerStore = {}, QObject *parent = nullptr);
    ~AppUpdater() override;

    static AppUpdater *current();

    // The feed address for a server base, an installed build and a channel.
    static QUrl feedUrl(const QString &server, std::int64_t build, const QString &channel);

    QString channel() const { return m_channel; }
    std::int64_t installedBuild() const { return m_build; }
    bool showing() const { return m_showing; }
    std::optional<std::int64_t> postponedBuild() const { return m_postponedBuild; }
    // When the feed last answered 200 or 204.
    std::optional<TimePoint> lastChecked() const { return m_lastChecked; }

    // First check after 800 ms (as at start), then one every 6 h.
    void start();
    // Stops the periodic check.
    void dispose();

    // Shows a newer release unless a dialog is open or the driver put this build off. Never fails.
    QCoro::Task<void> check(bool atStart = false);
    // The driver's own check: shows a newer release even when put off, and completes once its
    // dialog has closed.
    QCoro::Task<UpdateCheck> checkNow();
    // The newer release, or none; any failure counts as none.
    QCoro::Task<std::optional<AppRelease>> latest();

private:
    QCoro::Task<std::optional<AppRelease>> fetch();
    QCoro::Task<void> show(AppRelease release, bool atStart);
    void runCheck(bool atStart);

    Clock &m_clock;
    ServerBase m_server;
    ReleasePresenter &m_presenter;
    std::int64_t m_build = 0;
    QString m_channel;
    Timer *m_timer = nullptr;
    bool m_showing = false;
    std::optional<std::int64_t> m_postponedBuild;
    std::optional<TimePoint> m_lastChecked;
};

} // namespace corvane
