#pragma once

#include "platform/app_lifecycle.h"
#include "platform/tts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <functional>
#include <optional>

namespace corvane::ui::settings {

// The voice page: reads the speech state (guidance on, engine readiness, the voices and the chosen
// voice of the current language) when it opens and each time the app comes back to the front,
// until the page closes. Without a speech engine (no voices) it shows the note of where the voice
// works; with one, the voices of the language, the chosen one marked, and a tap chooses one.
class VoiceSettingsModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString note READ note NOTIFY updated)
    Q_PROPERTY(int loads READ loads NOTIFY updated)
    // [{id, name, selected}] of the current language; empty without a speech engine.
    Q_PROPERTY(QVariantList voiceRows READ voiceRows NOTIFY updated)
public:
    // The speech port and the app lifecycle of the page made from QML; null: the process-wide
    // speech port and the lifecycle start-up gave the home shell.
    static void useServices(Tts *tts, AppLifecycle *lifecycle);

    explicit VoiceSettingsModel(QObject *parent = nullptr);
    VoiceSettingsModel(Tts &tts, AppLifecycle *lifecycle, QObject *parent = nullptr);
    ~VoiceSettingsModel() override;

    void classBegin() override {}
    void componentComplete() override { open(); }

    QString note() const;
    // How many loads have completed (tests).
    int loads() const { return m_loads; }
    bool voiceOn() const { return m_on; }
    const QList<TtsVoice> &voices() const { return m_voices; }
    const std::optional<QString> &chosen() const { return m_chosen; }
    QVariantList voiceRows() const;

    // Stores the voice for the current language.
    Q_INVOKABLE void choose(const QString &voiceId);

    // The page opened: load now and on every return to the front. A second call does nothing.
    Q_INVOKABLE void open();
    // The page closed: no more loads; a load still running is dropped.
    Q_INVOKABLE void close();

    QCoro::Task<void> load();

signals:
    void updated();

private:
    void onState(AppState state);

    Tts *m_tts;
    QPointer<AppLifecycle> m_lifecycle;
    bool m_opened = false;
    bool m_closed = false;
    int m_generation = 0;
    int m_loads = 0;
    bool m_on = true;
    QList<TtsVoice> m_voices;
    std::optional<QString> m_chosen;
    QString m_language;
};

} // namespace corvane::ui::settings
