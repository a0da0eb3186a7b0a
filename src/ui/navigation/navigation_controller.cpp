/*
 * Runs the life of a navigation session, from construction to teardown, and reports the arrival.
 * start() hooks the controller to position changes and a one-second tick before it asks for the
 * first route. close(), a successful arrive() and the destructor lead to end(), which undoes those
 * hooks and runs its body once. m_open is the flag shared by these paths: when it is false,
 * notices, closing and late answers have no effect.
 */
#include "ui/navigation/navigation_controller.h"
#include "core/json.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "location/position_service.h"
#include "platform/tts.h"
#include "tacho/tacho_service.h"
#include "ui/navigation/nav_log.h"
#include "ui/navigation/nav_texts.h"

namespace corvane::ui {

NavigationController::NavigationController(NavInputs inputs, StopModel stop, QObject *parent)
    : QObject(parent), m_in(inputs), m_stop(std::move(stop)), m_open(true)
{
    Q_ASSERT(m_in.session && m_in.positionService);
    // Both times come from one clock reading, so they start out equal.
    m_s.anchorAt = clock().now();
    m_s.baseAt = m_s.anchorAt;
    m_s.voice = std::make_shared<nav::VoiceGuide>(clock());
    m_s.cameraVoice = std::make_shared<nav::CameraVoice>();
}

NavigationController::~NavigationController() { end(); }

Clock &NavigationController::clock() const { return m_in.clock ? *m_in.clock : Clock::instance(); }

Tts &NavigationController::tts() const { return m_in.tts ? *m_in.tts : Tts::instance(); }

std::optional<Fix> NavigationController::currentFix() const { return m_in.positionService->fix(); }

bool NavigationController::countdownActive() const { return m_countdownTimer && m_countdownTimer->isActive(); }

bool NavigationController::retryPending() const { return m_retryTimer && m_retryTimer->isActive(); }

bool NavigationController::mph() const { return navtext::mph(m_in.session->speedUnit()); }

QSet<QString> &NavigationController::toldVehicle()
{
    static QSet<QString> told;
    return told;
}

void NavigationController::start()
{
    // A second start is ignored because the connection already exists, and a closed session cannot
    // be started again.
    if (!m_open || m_listening)
        return;
    m_in.positionService->setNavigating(true);
    m_listening = connect(m_in.positionService, &Observable::changed, this, [this] { onPosition(); });
    m_tick = clock().every(std::chrono::seconds(1), this, [this] { everySecond(); });
    calc();
    initVoice();
}

void NavigationController::close()
{
    if (!m_open)
        return;
    // The host's action runs while the session is still open; teardown follows it.
    if (onEnd)
        onEnd();
    else if (onPop)
        onPop();
    end();
}

void NavigationController::end()
{
    if (m_ended)
        return;
    // Both flags change before the teardown, so code it triggers already sees a closed session.
    m_ended = true;
    m_open = false;
    // Read before the handle is cleared. A controller that was never started must not switch off
    // navigating mode, since it did not switch it on.
    const bool wasListening = bool(m_listening);
    if (m_listening) {
        disconnect(m_listening);
        m_listening = {};
    }
    if (wasListening && m_in.positionService)
        m_in.positionService->setNavigating(false);
    stopCountdown();
    // Deleting a timer also stops it; where none was created the pointer is null and the delete
    // does nothing.
    delete m_retryTimer.data();
    delete m_tick.data();
    if (m_in.tacho)
        m_in.tacho->setOdometerEveryPoll(false);
    tts().stop();
}

void NavigationController::showSnack(const QString &text)
{
    if (m_open)
        emit snack(text, 3000, false);
}

QCoro::Task<void> NavigationController::arrive()
{
    if (!m_open)
        co_return;
    // A copy, because the picked target in the state may change while the report is awaited.
    const StopModel dest = destination();
    if (dest.id == 0) {
        close();
        co_return;
    }
    QPointer<NavigationController> self(this);
    StopStatusOptions options;
    // The position is optional in the report: without a fix, both coordinates stay unset.
    if (const auto fix = currentFix()) {
        options.lat = fix->lat;
        options.lng = fix->lng;
    }
    // The failure is kept until after the liveness check, since showing it uses members of a
    // controller that may be gone by then.
    std::optional<QString> failure;
    try {
        auto call = m_in.session->setStopStatus(dest, QStringLiteral("arrived"), options);
        co_await std::move(call);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        qCWarning(lcNavScreen).noquote() << "arrival not reported:" << json::quoted(QString::fromUtf8(e.what()));
        failure = i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    }
    if (!self || !self->m_open)
        co_return;
    if (failure)
        showSnack(*failure);
    else
        close();
}

} // namespace corvane::ui
