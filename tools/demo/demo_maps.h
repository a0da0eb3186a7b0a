#pragma once

#include "fake_server.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace corvane::demo {

// The demo's offline country maps: a manifest of a few countries and their files, answered on the
// demo server under "/offline-maps/". Every file holds the generated test country as vector tiles,
// padded to the size a country file of that land might have, so the lists look as they would.
class DemoMaps {
public:
    static inline const QString kBuild = QStringLiteral("20250301");

    explicit DemoMaps(fakes::FakeServer &server);

    // The manifest as the server sends it.
    Json manifest();
    // A country's file; empty for a code the demo does not have.
    QByteArray file(const QString &code) const;

private:
    fakes::FakeServer &m_server;
    QHash<QString, qint64> m_sizes; // made on the first manifest
};

} // namespace corvane::demo
