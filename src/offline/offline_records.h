#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvane::offline {

// One link of a country's patch chain.
struct MapUpdate {
    QString from;
    QString to;
    std::optional<QString> file; // none: the link only moves the data state
    qint64 size = 0;

    // Throws json::JsonError when "from" or "to" is missing.
    static MapUpdate fromJson(const Json &j);
};

// One country package of the server's manifest.
struct OfflineCountry {
    QString code;
    QString nameBg;
    QString nameEn;
    QString file; // under "/offline-maps/" on the server
    qint64 size = 0;
    std::optional<QString> build; // eight digits: year, month, day
    std::optional<QString> state; // newest state reachable with patches; the build when absent
    std::vector<MapUpdate> updates;
    std::vector<double> bbox; // min lon, min lat, max lon, max lat

    QString name(bool english) const { return english ? nameEn : nameBg; }

    // Throws json::JsonError when "code", "file" or "size" is missing or of the wrong kind.
    static OfflineCountry fromJson(const Json &j);
};

// One installed country file with the patches applied over it.
struct InstalledMap {
    QString code;
    QString build;
    QString path;
    qint64 size = 0;
    std::vector<double> bbox;
    QString state;
    QStringList patches; // full paths, oldest first

    InstalledMap() = default;
    InstalledMap(QString code, QString build, QString path, qint64 size, std::vector<double> bbox);

    Json toJson() const;
    // Throws json::JsonError when "code", "build", "path" or "size" is missing.
    static InstalledMap fromJson(const Json &j);
};

// Progress of one running, waiting or failed download.
struct DownloadState {
    static inline const QString kCancelled = QStringLiteral("cancelled");

    qint64 received = 0;
    qint64 total = 0;
    std::optional<QString> status; // none while running or waiting; kCancelled; or a failure text

    double fraction() const;
    bool cancelled() const { return status == kCancelled; }
};

// The server's list of country files, as read; the store orders the countries by name.
struct Manifest {
    std::optional<QString> build;
    std::optional<QString> state; // its "state", else its build
    std::vector<OfflineCountry> countries;
};

// Whether a name from the server may become (part of) a local file name.
bool isSafeMapName(const QString &name);

// Reads a manifest document. Throws json::JsonError when it is not a JSON object of the expected
// shape. Countries whose code, build (the manifest's for a country without one), or an update's
// from, to or file could not safely be a file name are left out, and so are those with a link file that could name a file of the store (an
// installed country file, a ".part", a merged patch) or that another link also names.
Manifest readManifest(const Json &document);
Manifest parseManifest(const QByteArray &bytes);

} // namespace corvane::offline
