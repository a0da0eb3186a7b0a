/*
 * Loads the speech state for the current language, offers it to QML as rows and stores the voice
 * the driver taps. Completing the QML component opens the page, which subscribes to the lifecycle
 * and starts the first load. Loads may overlap, so each takes a new generation number and only the
 * latest may write its results.
 */
#include "ui/settings_screen/voice_settings_screen.h"

#include "i18n/lang.h"
#include "i18n/tr.h"
#include "ui/home_shell.h"
#include "ui/log.h"
#include "ui/settings_screen/run_logged.h"

namespace corvane::ui::settings {

namespace {
Tts *g_tts = nullptr;
AppLifecycle *g_lifecycle = nullptr;
bool g_set = false;
} // namespace

void VoiceSettingsModel::useServices(Tts *tts, AppLifecycle *lifecycle)
{
    g_tts = tts;
    g_lifecycle = lifecycle;
    // Marks a lifecycle left null on purpose: with a speech port alone the page gets no lifecycle,
    // while two nulls bring back the defaults.
    g_set = tts || lifecycle;
}

VoiceSettingsModel::VoiceSettingsModel(QObject *parent)
    : VoiceSettingsModel(g_tts ? *g_tts : Tts::instance(),
                         g_set ? g_lifecycle : HomeShellController::appServices().lifecycle, parent)
{
}

VoiceSettingsModel::VoiceSettingsModel(Tts &tts, AppLifecycle *lifecycle, QObject *parent)
    : QObject(parent)
    , m_tts(&tts)
    , m_lifecycle(lifecycle)
{
}

VoiceSettingsModel::~VoiceSettingsModel() { close(); }

QString VoiceSettingsModel::note() const
{
    return i18n::tr(QStringLiteral("Гласът работи на телефон и таблет (Android, iPhone, iPad)."));
}

QVariantList VoiceSettingsModel::voiceRows() const
{
    QVariantList rows;
    for (const TtsVoice &voice : m_voices) {
        // A stored choice overrules the engine's own mark: with "b" chosen and "a" marked by the
        // engine, only "b" is selected.
        const bool selected = m_chosen ? voice.id == *m_chosen : voice.selected;
        rows << QVariantMap{{QStringLiteral("id"), voice.id},
                            {QStringLiteral("name"), voice.name.isEmpty() ? voice.id : voice.name},
                            {QStringLiteral("selected"), selected}};
    }
    return rows;
}

void VoiceSettingsModel::choose(const QString &voiceId)
{
    // The language stays empty until a load has completed, so a choice before that is ignored.
    if (m_closed || m_language.isEmpty())
        return;
    m_chosen = voiceId;
    emit updated();
    runLogged(m_tts->choose(m_language, voiceId), "storing the voice");
}

void VoiceSettingsModel::open()
{
    if (m_opened || m_closed)
        return;
    m_opened = true;
    if (m_lifecycle)
        connect(m_lifecycle, &AppLifecycle::stateChanged, this, &VoiceSettingsModel::onState);
    onState(AppState::resumed);
}

void VoiceSettingsModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    ++m_generation;
    if (m_lifecycle)
        disconnect(m_lifecycle, nullptr, this, nullptr);
}

void VoiceSettingsModel::onState(AppState state)
{
    if (state != AppState::resumed || m_closed)
        return;
    runLogged(load(), "reading the speech state");
}

QCoro::Task<void> VoiceSettingsModel::load()
{
    QPointer<VoiceSettingsModel> self(this);
    // Two quick returns to the front give loads 1 and 2; when load 1 ends, the counter stands at 2
    // and its results are dropped.
    const int generation = ++m_generation;
    // Fetched before the first await, since the page, and m_tts with it, may be gone between the
    // awaits below.
    Tts &tts = *m_tts;
    // Fixed once, so voices, choice and m_language belong together even if the locale changes
    // during the load.
    const QString language = Lang::instance().locale();
    const bool on = co_await tts.loadOn();
    co_await tts.prepare();
    QList<TtsVoice> voices = co_await tts.voices(language);
    std::optional<QString> chosen = co_await tts.chosen(language);
    // Dropped when the page closed or a newer load started meanwhile.
    if (!self || m_closed || generation != m_generation)
        co_return;
    m_on = on;
    m_voices = std::move(voices);
    m_chosen = std::move(chosen);
    m_language = language;
    ++m_loads;
    emit updated();
}

} // namespace corvane::ui::settings
