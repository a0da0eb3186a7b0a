#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QObject;

namespace corvane {

// The key-value preferences store: an INI file in the app's config folder. Keys are used as
// written ("api.server", "tacho.deviceId"); values are strings, numbers, truth values or string lists.
//
// The values live in memory; the file is only ever replaced whole: they are written to a file
// beside it, read back, and only when every key reads back as it should does that file take the
// place of the old one. A save that fails (a full disk) leaves the old file as it was, is logged,
// and is tried again at the next change, the next sync() and when the store is closed.
class Preferences {
public:
    explicit Preferences(const QString &iniPath);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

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

    // Takes in what another process wrote to the file and writes the pending changes, whole.
    // False when they could not be written; they stay pending for the next try.
    bool sync();
    // Changes not yet on disk.
    bool pending() const { return !m_changed.isEmpty() || !m_removed.isEmpty(); }

private:
    QVariant value(const QString &key) const;
    void set(const QString &key, const QVariant &value);
    void saveSoon();
    void readFile();
    bool fileChanged() const;
    void noteFile();
    bool writeWhole();

    QString m_path;
    QVariantMap m_values;  // by the file's own keys ("prefs/api.server")
    QSet<QString> m_changed; // set since the last save that reached the disk
    QSet<QString> m_removed;
    // The file as it was when last read or written, to notice changes from another process.
    qint64 m_fileSize = -1;
    QDateTime m_fileTime;
    bool m_saveQueued = false;
    bool m_failing = false; // the last save failed (logged once until one succeeds)
    std::unique_ptr<QObject> m_saver; // context of the queued save: it dies with the store
};

} // namespace corvane
