#pragma once

#include "core/json.h"
#include "fake_server.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <map>
#include <vector>

namespace corvane::fakes {

// One country's offline map published day by day on a FakeServer: from a base country file and
// daily edits it serves each day's full file ("/offline-maps/<code>.pmtiles", always the newest),
// the daily patches ("/offline-maps/<code>-<from>-<to>.patch") and the manifest listing them.
// States are days, "yyyyMMdd". Tiles are stored uncompressed, so a patch carries them as they are.
class FakeMapPublisher {
public:
    using Tiles = std::map<quint64, QByteArray>; // tile id -> content

    struct Edit {
        Tiles changed;                // new or changed tiles
        std::vector<quint64> deleted; // tiles that go
    };

    FakeMapPublisher(FakeServer &server, QString code, QDate firstDay, Tiles base);

    // Publishes the next day with `edit` applied. An empty edit gives a link without a file.
    void publish(const Edit &edit);
    // A day's edit of `count` changed tiles and `deletions` deleted ones, picked from `seed`.
    Edit randomEdit(quint32 seed, int count, int deletions = 0) const;

    const QString &code() const { return m_code; }
    QString firstState() const { return m_days.front().state; }
    QString state() const { return m_days.back().state; }
    int days() const { return int(m_days.size()); }
    const Tiles &tiles(const QString &state) const;
    QByteArray fullFile(const QString &state) const;
    // The patch file that leads to `state`; empty for a link without a file.
    QByteArray patch(const QString &to) const;
    QString patchName(const QString &to) const;

    // The manifest as served; tests may change the served one with `override`.
    Json manifest() const;
    std::function<void(Json &)> override;

private:
    struct Day {
        QString state;
        Tiles tiles;
        QByteArray full;
        QString patchName; // the link to this day; empty for the first day and for a day without edits
        QByteArray patch;
    };
    const Day &day(const QString &state) const;

    FakeServer &m_server;
    QString m_code;
    std::vector<Day> m_days;
};

} // namespace corvane::fakes
