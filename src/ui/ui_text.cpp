/*
 * Replaces each argument's braced name throughout the text, in list order; uiText adds no step of
 * its own.
 */
#include "ui/ui_text.h"

namespace corvane::ui {

QString fillPlaceholders(QString text, const TextArgs &args)
{
    for (const auto &[name, value] : args)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString uiText(const QString &text, const TextArgs &args)
{
    return fillPlaceholders(text, args);
}

} // namespace corvane::ui
