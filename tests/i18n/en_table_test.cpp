/*
 * Checks the compiled table that maps Bulgarian texts to English ones. Some tests pin its size,
 * order and single lookups through english(), others hold every row to a common rule, and the last
 * compares it row by row with the .tsv it is generated from. The tests only read the table and
 * share no other state, so they can run in any order. Adding or removing a row means regenerating
 * the table and adjusting the fixed count and perhaps the fixed positions.
 */
#include "i18n/en_table.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace corvane;
using namespace corvane::i18n;

namespace {

TEST(EnglishTable, HoldsEveryDistinctKeyOnceInBuildOrder)
{
    const auto &rows = englishRows();
    QSet<QString> keys;
    for (const TextRow &r : rows)
        keys.insert(r.bg);
    EXPECT_EQ(rows.size(), 1169);
    // The set drops repeats, so a key held twice would make this number smaller than the row
    // count.
    EXPECT_EQ(keys.size(), 1169);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().bg, "Език");
    EXPECT_EQ(rows.first().en, "Language");
    EXPECT_EQ(rows.last().bg, "адресът на сървъра трябва да започва с https://");
}

TEST(EnglishTable, ARepeatedKeyKeepsItsFirstPlaceWithTheLaterText)
{
    const auto &rows = englishRows();
    // Found by its key rather than by position, so a misplaced row fails on the index below and a
    // missing one on the assertion.
    const auto it = std::find_if(rows.begin(), rows.end(), [](const TextRow &r) { return r.bg == "Обнови"; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it - rows.begin(), 121); // in the settings group, after "актуална"
    EXPECT_EQ(it->en, "Refresh");
}

struct Row {
    const char *bg;
    const char *en;
};

class EnglishRows : public ::testing::TestWithParam<Row> {};

TEST_P(EnglishRows, AreExact)
{
    EXPECT_EQ(english(QString::fromUtf8(GetParam().bg)), QString::fromUtf8(GetParam().en));
}

// A key has one text, whatever its meanings: "пет" can be "five" or short for Friday, and the
// table gives "Fri", while the other number words stay numbers. Leading spaces belong to the text
// and must survive, as in "   водач 1".
INSTANTIATE_TEST_SUITE_P(
    Table, EnglishRows,
    ::testing::Values(Row{"Език", "Language"}, Row{"бр", ""}, Row{"Wi-Fi", "Wi-Fi"}, Row{"{n} GB", "{n} GB"},
                      Row{"{n} MB", "{n} MB"}, Row{"км/ч", "km/h"}, Row{"м", "m"}, Row{"т", "t"},
                      Row{"{h} ч {min} мин", "{h} h {min} min"}, Row{"{h} ч", "{h} h"},
                      Row{"{min} мин", "{min} min"}, Row{"пон", "Mon"}, Row{"чет", "Thu"}, Row{"нед", "Sun"},
                      Row{"пн", "Mon"}, Row{"чт", "Thu"}, Row{"нд", "Sun"}, Row{"две", "two"},
                      Row{"четири", "four"}, Row{"шест", "six"}, Row{"пет", "Fri"}, Row{"Обнови", "Refresh"},
                      Row{"Corvane карта", "Corvane map"}, Row{"Corvane работи", "Corvane is running"},
                      Row{"Версия {version} ({build})", "Version {version} ({build})"},
                      Row{"Ще влезеш {at} · чакаш {until}{local}", "You get there {at} · wait {until}{local}"},
                      Row{"   водач 1", "   driver 1"},
                      Row{"Нямаш ремарке в гаража – добави от „Добави“.",
                          "You have no trailer in the garage – add one with “Add”."},
                      Row{"★ {min} МИН ТУК", "★ {min} MIN HERE"}, Row{"търси се…", "searching…"}));

TEST(EnglishTable, EveryEnglishTextKeepsThePlaceholdersOfItsKey)
{
    // Braces are excluded inside the match, so "{h} ч {min} мин" yields {h} and {min} and not one
    // long piece.
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]*\\}"));
    const auto names = [](const QString &s) {
        QStringList out;
        for (auto it = placeholder.globalMatch(s); it.hasNext();)
            out.append(it.next().captured());
        // Sorted because a translation may change the order of the placeholders. Repeats are kept,
        // so one used twice in the key must occur twice in the English text.
        out.sort();
        return out;
    };
    for (const TextRow &r : englishRows())
        EXPECT_EQ(names(r.en), names(r.bg)) << r.bg.toStdString();
}

TEST(EnglishTable, OnlyThePieceUnitIsEmpty)
{
    QStringList empty;
    for (const TextRow &r : englishRows()) {
        if (r.en.isEmpty())
            empty.append(r.bg);
    }
    // Comparing the whole list also names any other row that lost its text.
    EXPECT_EQ(empty, QStringList{"бр"});
}

TEST(EnglishTable, NoEnglishTextStillHoldsCyrillic)
{
    // City names and every other row are written out in English; a leftover Bulgarian word shows a gap.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    for (const TextRow &r : englishRows())
        EXPECT_FALSE(cyrillic.match(r.en).hasMatch()) << r.en.toStdString();
}

// Undoes the escapes of the .tsv: backslash and n become a line break, and any other escaped
// character stands for itself, so two backslashes give one. A single backslash at the very end is
// kept.
QString unescaped(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            // ++i steps onto the escaped character before either branch reads it, so the loop then
            // goes on behind the pair.
            out += s[++i] == u'n' ? QChar(u'\n') : s[i];
            continue;
        }
        out += s[i];
    }
    return out;
}

TEST(EnglishTable, CompiledRowsMatchTheTranslatorsSource)
{
    // The compiled table is generated from the .tsv; a forgotten regeneration shows up here.
    QFile file(QStringLiteral(CORVANE_EN_TABLE_TSV));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<TextRow> source;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Also skips the empty piece that split leaves after the final line break.
        if (line.isEmpty())
            continue;
        const QStringList cols = QString::fromUtf8(line).split(u'\t');
        ASSERT_EQ(cols.size(), 3) << line.toStdString();
        // "<empty>" marks a text that is meant to be empty, so a blank column can't pass for one
        // by accident. The first column isn't compared.
        source.append({unescaped(cols[1]), cols[2] == "<empty>" ? QString() : unescaped(cols[2])});
    }
    const auto &rows = englishRows();
    // Stops here on different lengths, since the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(rows.size(), source.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].bg, source[i].bg) << i;
        EXPECT_EQ(rows[i].en, source[i].en) << i;
    }
}

} // namespace
