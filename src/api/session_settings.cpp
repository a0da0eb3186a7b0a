/*
 * Loads the user's display settings from the preferences and writes each change back. The members
 * hold the values in use, and readSettings fills them. The setters share one order: member first,
 * then notifyChanged, then the write and sync, so listeners already see the new value while the
 * stored one is still the old.
 */
#include "api/session.h"

#include "platform/preferences.h"

namespace corvane {

namespace {
const QString kOwnStyle = QStringLiteral("corvane");
}

void Session::readSettings()
{
    // A key that was never stored gives the default beside it; only the map style has none and
    // stays empty.
    m_speedUnit = m_prefs.getString(kSpeedUnit).value_or(QStringLiteral("kmh"));
    m_stopsDetailed = m_prefs.getBool(kStopsDetailed).value_or(false);
    m_camerasOn = m_prefs.getBool(kCamerasOn).value_or(true);
    m_camerasRestricted = m_prefs.getBool(kCamerasRestricted).value_or(false);
    m_mapStyle = m_prefs.getString(kMapStyle);
    m_trafficLayer = m_prefs.getBool(kTrafficLayer).value_or(false);

    // Once per installation the own style becomes the default: a style chosen before is dropped.
    if (m_prefs.getBool(kMapStyleOurs) != true) {
        // A stored "corvane" is kept; another style is removed from both the member and the
        // preferences. The flag set afterwards makes later starts skip this block, so a style
        // chosen from then on survives.
        if (m_mapStyle && *m_mapStyle != kOwnStyle) {
            m_mapStyle.reset();
            m_prefs.remove(kMapStyle);
        }
        m_prefs.setBool(kMapStyleOurs, true);
        m_prefs.sync();
    }
}

void Session::setSpeedUnit(const QString &unit)
{
    m_speedUnit = unit;
    notifyChanged();
    m_prefs.setString(kSpeedUnit, unit);
    m_prefs.sync();
}

void Session::setStopsDetailed(bool value)
{
    m_stopsDetailed = value;
    notifyChanged();
    m_prefs.setBool(kStopsDetailed, value);
    m_prefs.sync();
}

// An empty argument keeps the present value, so one switch can change without the other.
void Session::setCameras(std::optional<bool> on, std::optional<bool> restricted)
{
    m_camerasOn = on.value_or(m_camerasOn);
    m_camerasRestricted = restricted.value_or(m_camerasRestricted);
    notifyChanged();
    m_prefs.setBool(kCamerasOn, m_camerasOn);
    m_prefs.setBool(kCamerasRestricted, m_camerasRestricted);
    m_prefs.sync();
}

void Session::setMapStyle(const QString &key)
{
    m_mapStyle = key;
    notifyChanged();
    m_prefs.setString(kMapStyle, key);
    m_prefs.sync();
}

void Session::setTrafficLayer(bool value)
{
    m_trafficLayer = value;
    notifyChanged();
    m_prefs.setBool(kTrafficLayer, value);
    m_prefs.sync();
}

} // namespace corvane
