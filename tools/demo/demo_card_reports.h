#pragma once

#include "core/json.h"

#include <QString>

// The demo driver's infringement report and compensation calendar, beside the card activities of
// demo_card_activity: infringements of every category over three months and a clean one; a
// calendar with every status and mark on two cards, with a reduced rest begun the month before.
namespace corvane::demo {

// The infringement report in zone `tz` ("UTC" when empty) with texts in `lang` ("bg" or "en").
Json demoInfringements(const QString &tz, const QString &lang);
// The compensation calendar of `card` (the current card when empty or unknown) in zone `tz`.
Json demoCompensations(const QString &card, const QString &tz);

} // namespace corvane::demo
