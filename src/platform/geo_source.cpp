/*
 * Gives the geolocation enums their wording and builds the error that carries a reason beside its
 * text.
 */
#include "platform/geo_source.h"

namespace corvane {

QString toString(GeoAccuracy accuracy)
{
    switch (accuracy) {
    case GeoAccuracy::high:
        return QStringLiteral("high");
    case GeoAccuracy::navigation:
        return QStringLiteral("navigation");
    }
    // Reached only by a value outside the enum, such as a cast integer; the result is then a null
    // string.
    return {};
}

QString toString(GeoPermission permission)
{
    switch (permission) {
    case GeoPermission::denied:
        return QStringLiteral("denied");
    case GeoPermission::deniedForever:
        return QStringLiteral("denied for good");
    case GeoPermission::granted:
        return QStringLiteral("granted");
    }
    return {};
}

QString toString(GeoError::Reason reason)
{
    switch (reason) {
    case GeoError::Reason::unavailable:
        return QStringLiteral("unavailable");
    case GeoError::Reason::accessDenied:
        return QStringLiteral("access denied");
    case GeoError::Reason::closed:
        return QStringLiteral("closed");
    case GeoError::Reason::failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The text is kept as UTF-8, which message() decodes again, so letters outside ASCII survive the
// round trip.
GeoError::GeoError(Reason reason, const QString &message)
    : std::runtime_error(message.toStdString()), m_reason(reason)
{
}

} // namespace corvane
