#include "platform/preferences.h"

#include "platform/app_paths.h"

#include <QDir>

namespace corvane {

namespace {
Preferences *g_prefs = nullptr;

// QSettings treats "/" as a group separator and "\" specially in INI keys; dotted keys pass through.
QString iniKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('.'));
    k.replace(QLatin1Char('\\'), QLatin1Char('.'));
    return QStringLiteral("prefs/") + k;
}
} // namespace

Preferences::Preferences(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

Preferences &Preferences::instance()
{
    if (!g_prefs) {
        static Preferences fallback(QDir(AppPaths::configDir()).filePath(QStringLiteral("corvane.ini")));
        return fallback;
    }
    return *g_prefs;
}

void Preferences::setInstance(Preferences *prefs) { g_prefs = prefs; }

QString Preferences::path() const { return m_settings->fileName(); }

bool Preferences::contains(const QString &key) const { return m_settings->contains(iniKey(key)); }

void Preferences::remove(const QString &key) { m_settings->remove(iniKey(key)); }

std::optional<QString> Preferences::getString(const QString &key) const
{
    const QVariant v = m_settings->value(iniKey(key));
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList) // INI reads "a,b" back as a list
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const QVariant v = m_settings->value(iniKey(key));
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const QVariant v = m_settings->value(iniKey(key));
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const QVariant v = m_settings->value(iniKey(key));
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const QVariant v = m_settings->value(iniKey(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

void Preferences::setString(const QString &key, const QString &value) { m_settings->setValue(iniKey(key), value); }

void Preferences::setBool(const QString &key, bool value) { m_settings->setValue(iniKey(key), value); }

void Preferences::setInt(const QString &key, qint64 value) { m_settings->setValue(iniKey(key), value); }

void Preferences::setDouble(const QString &key, double value) { m_settings->setValue(iniKey(key), value); }

void Preferences::setStringList(const QString &key, const QStringList &value)
{
    m_settings->setValue(iniKey(key), value);
}

void Preferences::sync() { m_settings->sync(); }

} // namespace corvane
