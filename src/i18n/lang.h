#pragma once

#include "core/observable.h"

#include <QCoroTask>
#include <QString>

namespace corvane {

class Preferences;

// The app's language, "bg" or "en". Listeners hear `changed` when it switches; the choice is kept
// in the preference "lang". Event-loop thread only.
class Lang : public Observable {
    Q_OBJECT
public:
    static inline const QString kBulgarian = QStringLiteral("bg");
    static inline const QString kEnglish = QStringLiteral("en");
    static inline const QString kPreference = QStringLiteral("lang");

    // `prefs` null: the process-wide preferences store, looked up at each use.
    explicit Lang(Preferences *prefs = nullptr, QObject *parent = nullptr);

    // The process-wide instance, made on first use and kept for the life of the process.
    static Lang &instance();

    QString locale() const { return m_locale; }
    bool isEnglish() const { return m_locale == kEnglish; }

    // Takes the stored language: exactly "bg" or "en"; anything else, or nothing, leaves Bulgarian.
    // Announces nothing: it runs before anything is shown.
    QCoro::Task<void> load();

    // Switches to `code` when it is "bg" or "en" and not the current language: announces the change
    // at once, then stores it. Any other code does nothing.
    QCoro::Task<void> set(QString code);

private:
    Preferences &prefs() const;

    Preferences *m_prefs;
    QString m_locale = kBulgarian;
};

} // namespace corvane
