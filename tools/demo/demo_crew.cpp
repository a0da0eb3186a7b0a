/*
 * Builds the demo driver's full name and its Latin capitals for the card, using a letter table and
 * one word-ending rule.
 */
#include "demo_crew.h"

#include <QHash>

namespace corvane::demo::crew {

QString driverName() { return kFirstName + QLatin1Char(' ') + kSurname; }

QString cardFirstNames() { return latinCapitals(kFirstName); }

QString cardSurname() { return latinCapitals(kSurname); }

QString latinCapitals(const QString &cyrillic)
{
    static const QHash<QChar, const char *> table{
        {u'А', "A"},  {u'Б', "B"},  {u'В', "V"},  {u'Г', "G"},   {u'Д', "D"},  {u'Е', "E"},  {u'Ж', "ZH"},
        {u'З', "Z"},  {u'И', "I"},  {u'Й', "Y"},  {u'К', "K"},   {u'Л', "L"},  {u'М', "M"},  {u'Н', "N"},
        {u'О', "O"},  {u'П', "P"},  {u'Р', "R"},  {u'С', "S"},   {u'Т', "T"},  {u'У', "U"},  {u'Ф', "F"},
        {u'Х', "H"},  {u'Ц', "TS"}, {u'Ч', "CH"}, {u'Ш', "SH"},  {u'Щ', "SHT"}, {u'Ъ', "A"}, {u'Ь', "Y"},
        {u'Ю', "YU"}, {u'Я', "YA"}};
    // The table has capitals only, so lower case would miss it.
    const QString upper = cyrillic.toUpper();
    QString out;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper[i];
        // A space or hyphen also ends a word, not just the string's end.
        const bool wordEnd = i + 1 == upper.size() || !upper[i + 1].isLetter();
        // Null for characters outside the table, such as spaces, which are copied unchanged.
        const char *latin = table.value(c);
        // Tested before the table's "YA": "Мария" gives "MARIA", while "Илиян" gives "ILIYAN".
        if (c == u'Я' && i > 0 && upper[i - 1] == u'И' && wordEnd) // "-ия" at a word's end is "-ia"
            out += QLatin1Char('A');
        else if (latin)
            out += QLatin1String(latin);
        else
            out += c;
    }
    return out;
}

} // namespace corvane::demo::crew
