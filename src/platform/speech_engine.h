#pragma once

#include <QList>
#include <QLocale>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvane {

Q_DECLARE_LOGGING_CATEGORY(lcTts)

// One voice of a speech engine.
struct SpeechVoice {
    QString name;
    QLocale locale;
};

// A loaded speech engine. Used on the thread that opened it only; any call may take as long as
// the speech service behind it does. say() hands the phrase over; `idle` follows when it ends.
class SpeechEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString name() const = 0;
    virtual QList<QLocale> locales() const = 0;
    virtual QLocale locale() const = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    // The voices of the current locale.
    virtual QList<SpeechVoice> voices() const = 0;
    virtual QString voice() const = 0;
    virtual void setVoice(const QString &name) = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;

signals:
    // The phrase ended, or the engine gave up on it.
    void idle();
    void failed(const QString &why);
};

// Opens a speech engine; null when none loads. May block for as long as the speech service does.
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;

// The first engine of `names` that Qt TextToSpeech has and that loads.
SpeechEngineFactory qtSpeechEngines(QStringList names);

} // namespace corvane
