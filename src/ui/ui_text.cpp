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

QString UiText::tr(const QString &text, const QVariantMap &args) const
{
    TextArgs list;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        list.append({it.key(), it.value().toString()});
    return uiText(text, list);
}

} // namespace corvane::ui
