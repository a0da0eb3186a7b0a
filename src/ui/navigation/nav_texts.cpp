#include "ui/navigation/nav_texts.h"

#include "i18n/tr.h"

#include <cmath>

namespace corvane::ui::navtext {

namespace {
const QString kNone = QStringLiteral("—");
constexpr double kMetresPerMile = 1609.34;
constexpr double kFeetPerMetre = 3.281;
constexpr double kKmhPerMph = 1.609;

// Fixed decimals with "." whatever the locale.
QString decimals(double v, int places) { return QString::number(v, 'f', places); }
} // namespace

bool mph(const QString &speedUnit) { return speedUnit == QLatin1String("mph"); }

QString dist(std::optional<double> metres, bool inMiles)
{
    if (!metres)
        return kNone;
    const double m = *metres;
    if (inMiles) {
        const double miles = m / kMetresPerMile;
        if (miles >= 0.2)
            return decimals(miles, miles < 10 ? 1 : 0) + QStringLiteral(" mi");
        return QString::number(std::llround(m * kFeetPerMetre)) + QStringLiteral(" ft");
    }
    if (m < 1000) {
        const long long n = std::llround(m / 10.0) * 10; // halves away from zero
        return i18n::tr(QStringLiteral("{n} м"), {{QStringLiteral("n"), QString::number(n)}});
    }
    return i18n::tr(QStringLiteral("{n} км"), {{QStringLiteral("n"), decimals(m / 1000.0, m < 10'000 ? 1 : 0)}});
}

QString speed(std::optional<double> kmh, bool inMiles)
{
    if (!kmh)
        return kNone;
    const double v = inMiles ? *kmh / kKmhPerMph : *kmh;
    return QString::number(std::llround(v));
}

QString speedUnitLabel(bool inMiles) { return inMiles ? QStringLiteral("mph") : i18n::tr(QStringLiteral("км/ч")); }

} // namespace corvane::ui::navtext
