#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace corvane::ui {

// Named arguments of a text, in order: {"time", "07:09"} fills "{time}".
using TextArgs = QList<QPair<QString, QString>>;

// The one place where the UI layer's texts are handed to the translation routine; it becomes a
// call of i18n::tr once that library is linked here. Until then the Bulgarian text is kept and
// only its placeholders are filled.
QString uiText(const QString &text, const TextArgs &args = {});

// Fills "{name}" placeholders; unknown placeholders stay as written.
QString fillPlaceholders(QString text, const TextArgs &args);

} // namespace corvane::ui
