/*
 * Holds the current language in memory and mirrors it in the preferences store. Both load() and
 * set() let only the two known codes through, and a standard exception from the store is logged,
 * not passed on to the caller.
 */
#include "i18n/lang.h"

#include "i18n/log.h"
#include "platform/preferences.h"

#include <exception>

namespace corvane {

namespace {
bool isKnown(const QString &code) { return code == Lang::kBulgarian || code == Lang::kEnglish; }
} // namespace

Lang::Lang(Preferences *prefs, QObject *parent)
    : Observable(parent)
    , m_prefs(prefs)
{
}

Lang &Lang::instance()
{
    static Lang *lang = new Lang; // never released: listeners may outlive static destruction order
    return *lang;
}

Preferences &Lang::prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }

QCoro::Task<void> Lang::load()
{
    try {
        const auto stored = prefs().getString(kPreference);
        if (stored && isKnown(*stored))
            m_locale = *stored;
    } catch (const std::exception &e) {
        qCWarning(lcI18n) << "language preference unreadable:" << e.what();
    }
    // Nothing here is awaited; this statement is what makes the function a coroutine.
    co_return;
}

QCoro::Task<void> Lang::set(QString code)
{
    if (!isKnown(code) || code == m_locale)
        co_return;
    m_locale = code;
    // Listeners run before the write, so they already see the new code, whether or not storing
    // succeeds.
    notifyChanged();
    try {
        prefs().setString(kPreference, code);
        prefs().sync();
    } catch (const std::exception &e) {
        // The new language stays in force for this run.
        qCWarning(lcI18n) << "language preference not stored:" << e.what();
    }
}

} // namespace corvane
