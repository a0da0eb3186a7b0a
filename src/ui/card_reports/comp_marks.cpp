/*
 * Gives QML the tones, legend rows and weekday names of the compensation marks by forwarding to
 * stateless functions.
 */
#include "ui/card_reports/comp_marks.h"

#include "ui/card_reports/comp_format.h"

namespace corvane::ui::reports {

QString CompMarks::tone(const QString &kind) const { return markTone(kind); }

QVariantList CompMarks::legend() const { return legendRows(); }

QStringList CompMarks::weekdays() const { return weekdayNames(); }

} // namespace corvane::ui::reports
