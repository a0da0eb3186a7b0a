/*
 * Form-encodes text one UTF-8 byte at a time, so "é" becomes "%C3%A9".
 */
#include "core/url_text.h"

namespace corvane {

QString formComponent(const QString &text)
{
    QString out;
    for (const char c : text.toUtf8()) {
        // Unsigned, so bytes from 0x80 up format as two hex digits, not as negative numbers.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'
            || u == '_' || u == '~')
            out += QLatin1Char(c);
        else if (u == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace corvane
