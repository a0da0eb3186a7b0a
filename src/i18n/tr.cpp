/*
 * Turns a Bulgarian source text into the text shown: translate() picks the English text or the
 * source itself, and fill() then puts the arguments in by way of argText(). The tr() forms read
 * the language at each call, so a text fetched again after a switch comes out in the new language.
 */
#include "i18n/tr.h"

#include "i18n/lang.h"

#include <QLocale>

namespace corvane::i18n {

QVariant orNull(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

QString argText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Independent of the locale, so 12.5 keeps its point under Bulgarian too.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

QString fill(QString text, const Args &args)
{
    // An inserted value is searched again by later arguments: with a = "{b}" and then b = "x",
    // "{a}" ends as "x".
    for (const Arg &a : args)
        text.replace(QLatin1Char('{') + a.name + QLatin1Char('}'), argText(a.value));
    return text;
}

QString translate(const QString &locale, const QString &text, const Args &args, Sense sense)
{
    if (locale == QLatin1String("en")) {
        if (auto en = english(text, sense))
            return fill(*en, args);
    }
    return fill(text, args);
}

QString tr(const QString &text, const Args &args) { return translate(Lang::instance().locale(), text, args); }

QString tr(Sense sense, const QString &text, const Args &args)
{
    return translate(Lang::instance().locale(), text, args, sense);
}

} // namespace corvane::i18n
