#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvane::i18n {

// Which meaning of a Bulgarian word the caller has in mind, where one word has two English texts.
// "пет" is Friday (Plain) in the weekday abbreviations and five (Number) in spoken numbers.
enum class Sense { Plain, Number };

// One row of the English table: the Bulgarian text as written at its point of use, and its English text.
struct TextRow {
    QString bg;
    QString en;
};

// The English table: every row in build order, each Bulgarian key once. Built on first use, never changed.
const QList<TextRow> &englishRows();

// The English text of a Bulgarian key, or nullopt when the table has no row for it. A sense other
// than Plain picks that meaning's own text where the key has one, else the plain row.
std::optional<QString> english(const QString &bg, Sense sense = Sense::Plain);

} // namespace corvane::i18n
