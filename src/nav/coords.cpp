/*
 * Reads a point from typed or pasted text with one of three readers. parseCoordinates sends link
 * text to fromLink alone; other text is folded to one set of signs and, when it holds degree marks
 * or hemisphere letters, goes to dmsValues. If that finds fewer than two values, fromPlainPair
 * tries the text as two numbers. Each path that finds a pair ends in valid, which applies the
 * range and (0, 0) rules.
 */
#include "nav/coords.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvane::nav {

namespace {

std::optional<Point> valid(double lat, double lng)
{
    // The test is negated as a whole so that NaN, for which each comparison is false, is turned
    // away too.
    if (!(lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180))
        return std::nullopt;
    if (lat == 0 && lng == 0)
        return std::nullopt;
    return Point{lat, lng};
}

// A number with "." or "," as the decimal point; nullopt for anything else.
std::optional<double> number(QString text)
{
    // "42,5" is read as 42.5, while "1,234.5" turns into "1.234.5" and gives nullopt.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

std::optional<Point> fromLink(const QString &text)
{
    // Both numbers need three decimals or more, so shorter numbers in a link are passed over:
    // "@42.697,23.321,15z" gives 42.697 and 23.321.
    static const QRegularExpression re(QStringLiteral(R"((-?\d{1,2}\.\d{3,})\s*[,/]\s*(-?\d{1,3}\.\d{3,}))"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return valid(m.captured(1).toDouble(), m.captured(2).toDouble());
}

struct Value {
    double degrees = 0;
    QChar letter; // N, S, E, W or null
};

// Up to two values of degrees, minutes and seconds with their hemisphere letters.
std::vector<Value> dmsValues(const QString &text)
{
    // Minutes and seconds never take the degrees of the next value: "42°30' 23°15'".
    static const QRegularExpression re(QStringLiteral(
        R"(([NSEW])?\s*(\d{1,3}(?:[.,]\d+)?)\s*°?\s*(?:(\d{1,2}(?:[.,]\d+)?)(?!\d|[.,]\d|\s*°)\s*)?'?\s*)"
        R"((?:(\d{1,2}(?:[.,]\d+)?)(?!\d|[.,]\d|\s*°)\s*)?"?\s*([NSEW])?)"));
    std::vector<Value> out;
    qsizetype from = 0;
    while (out.size() < 2) {
        const auto m = re.match(text, from);
        if (!m.hasMatch())
            break;
        Value v;
        v.degrees = *number(m.captured(2));
        // 42°30'36" gives 42 + 30/60 + 36/3600 = 42.51.
        if (m.hasCaptured(3))
            v.degrees += *number(m.captured(3)) / 60.0;
        if (m.hasCaptured(4))
            v.degrees += *number(m.captured(4)) / 3600.0;
        from = m.capturedEnd(0);
        if (m.hasCaptured(1)) {
            v.letter = m.captured(1).at(0);
            // "N 42.5 W 23.1": a letter that follows a value already marked, with a number after
            // it, marks the next value.
            static const QRegularExpression numberNext(QStringLiteral(R"(^\s*\d)"));
            // Stepping back to the W lets the next pass read it as the leading letter of 23.1;
            // otherwise that value would have no hemisphere.
            if (m.hasCaptured(5) && numberNext.match(text.mid(m.capturedEnd(5))).hasMatch())
                from = m.capturedStart(5);
        } else if (m.hasCaptured(5)) {
            v.letter = m.captured(5).at(0);
        }
        out.push_back(v);
    }
    return out;
}

std::optional<Point> fromPlainPair(const QString &text)
{
    static const QRegularExpression decimalPoint(QStringLiteral(R"(\d\.\d)"));
    static const QRegularExpression commasAndBlanks(QStringLiteral(R"([,\s]+)"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QStringList pieces;
    // The separator decides what a comma means: "42,5;23,3" and "42,5 23,3" keep it as the decimal
    // point, while in "42.5,23.3" it separates the numbers.
    if (text.contains(QLatin1Char(';')))
        pieces = text.split(QLatin1Char(';'));
    else if (text.contains(decimalPoint))
        pieces = text.split(commasAndBlanks);
    else
        pieces = text.split(blanks);
    QStringList kept;
    for (const QString &p : pieces)
        if (const QString t = p.trimmed(); !t.isEmpty())
            kept.append(t);
    if (kept.size() != 2)
        return std::nullopt;
    const auto lat = number(kept[0]);
    const auto lng = number(kept[1]);
    if (!lat || !lng)
        return std::nullopt;
    return valid(*lat, *lng);
}

} // namespace

std::optional<Point> parseCoordinates(const QString &input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Has to come before toUpper, since both searches are case-sensitive. A link without a pair
    // gives nullopt and is not tried by the other readers.
    if (trimmed.contains(QLatin1String("http")) || trimmed.contains(QLatin1String("maps")))
        return fromLink(trimmed);

    QString text = trimmed.toUpper();
    text.replace(QChar(0x00BA), QChar(0x00B0)); // º → °
    text.replace(QChar(0x2032), QLatin1Char('\''));
    text.replace(QChar(0x2033), QLatin1Char('"'));
    // Runs after the primes are replaced, so two single primes also end as one seconds mark.
    text.replace(QLatin1String("''"), QLatin1String("\""));

    static const QRegularExpression marked(QStringLiteral(R"([°'"NSEW])"));
    if (text.contains(marked)) {
        const auto values = dmsValues(text);
        if (values.size() == 2) {
            Value first = values[0], second = values[1];
            const auto isOneOf = [](QChar c, const char *letters) {
                return !c.isNull() && QByteArray(letters).contains(char(c.unicode()));
            };
            // One letter is enough to settle the order: "23.3E 42.7" puts 42.7 in lat. Without
            // letters the first value is the latitude.
            const bool swapped = isOneOf(first.letter, "EW") || isOneOf(second.letter, "NS");
            Value lat = swapped ? second : first;
            Value lng = swapped ? first : second;
            if (lat.letter == QLatin1Char('S'))
                lat.degrees = -lat.degrees;
            if (lng.letter == QLatin1Char('W'))
                lng.degrees = -lng.degrees;
            return valid(lat.degrees, lng.degrees);
        }
    }
    return fromPlainPair(text);
}

} // namespace corvane::nav
