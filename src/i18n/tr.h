#pragma once

#include "i18n/en_table.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace corvane::i18n {

// One placeholder value: "{name}" in the text is replaced by the value's text. A null or invalid
// value gives the empty text.
struct Arg {
    QString name;
    QVariant value;
};
// Arguments in the order they are applied; each replacement works on the result of the one before.
using Args = QList<Arg>;

// A text or null, as an argument value.
QVariant orNull(const std::optional<QString> &text);

// The text an argument value is shown as: null → "", a text unchanged, a whole number as its
// decimal digits, a real in its shortest form with "." as the point, true/false as words.
QString argText(const QVariant &value);

// Fills the placeholders of `text` from `args`, in order. Placeholders without an argument stay
// as written, braces included.
QString fill(QString text, const Args &args);

// The text to show in `locale` ("bg" or "en"): under "en" the English text when the table has the
// key, otherwise the Bulgarian text itself; then the placeholders are filled.
QString translate(const QString &locale, const QString &text, const Args &args = {},
                  Sense sense = Sense::Plain);

// The same in the current language of Lang::instance(). Every user-visible text goes through here.
QString tr(const QString &text, const Args &args = {});
// For a word with two meanings ("пет" as the number five: tr(Sense::Number, "пет")).
QString tr(Sense sense, const QString &text, const Args &args = {});

} // namespace corvane::i18n
