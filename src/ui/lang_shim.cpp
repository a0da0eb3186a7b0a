/*
 * Lets QML read, change and follow the process-wide language and translate text, turning a
 * JavaScript object of arguments into the named list that i18n::tr takes.
 */
#include "ui/lang_shim.h"

#include "i18n/lang.h"
#include "i18n/tr.h"

#include <QJSValueIterator>

#include <cmath>

namespace corvane {

namespace {

QVariant argValue(const QJSValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool();
    if (v.isNumber()) {
        // JavaScript has only reals; a whole one is shown as its digits.
        const double d = v.toNumber();
        // A whole 5.0 becomes the integer 5, while 2.5, NaN and infinity stay doubles; the bound
        // lies just under 2^53, up to which doubles hold whole numbers exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
        return d;
    }
    return v.toString();
}

} // namespace

LangShim::LangShim(QObject *parent)
    : QObject(parent)
{
    // Passes the change on so that QML bindings on locale are evaluated again.
    connect(&Lang::instance(), &Lang::changed, this, &LangShim::localeChanged);
}

QString LangShim::locale() const { return Lang::instance().locale(); }

QString LangShim::tr(const QString &text, const QJSValue &args) const
{
    i18n::Args list;
    if (args.isObject()) {
        for (QJSValueIterator it(args); it.hasNext();) {
            it.next();
            list.append({it.name(), argValue(it.value())});
        }
    }
    return i18n::tr(text, list);
}

void LangShim::set(const QString &code) { Lang::instance().set(code); }

} // namespace corvane
