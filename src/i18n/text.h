#pragma once

#include "i18n/tr.h"

namespace corvane::i18n {

// A text as written, with its arguments, translated each time it is shown: what a service keeps
// for screens that may show it after a change of language.
struct Text {
    QString text;
    Args args;
    // In the current language.
    QString shown() const { return tr(text, args); }
};

} // namespace corvane::i18n
