#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace corvane {

// The key-value preferences store: an INI file in the app's config folder. Keys are used as
// written ("api.server", "tacho.deviceId"); values are strings, numbers, truth values or string lists.
class Preferences {
public:
    explicit Preferences(const QString &iniPath);

    // The process-wide store; until one is set it opens "corvane.ini" in the config folder.
    static Preferences &instance();
    static void setInstance(Preferences *prefs); // tests; nullptr goes back to the default

    QString path() const;

    bool contains(const QString &key) const;
    void remove(const QString &key);

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);

    // Writes pending changes to disk.
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace corvane
