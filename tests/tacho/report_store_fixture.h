#pragma once

#include "api_fixture.h"
#include "core/iso_time.h"
#include "i18n/lang.h"
#include "platform/app_paths.h"
#include "tacho/card_activity.h"
#include "tacho/card_compensations.h"
#include "tacho/card_infringements.h"
#include "tacho/travel.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace corvane::test {

// How a task without a result ended, while the test drives the clock and the loop.
struct Ended {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<void> trackInto(QCoro::Task<void> task, std::shared_ptr<Ended> out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Starts `task` now and records when it ends.
inline std::shared_ptr<Ended> begin(QCoro::Task<void> task)
{
    auto out = std::make_shared<Ended>();
    trackInto(std::move(task), out);
    return out;
}

// Runs the loop until the task has ended; false when it never does.
inline bool end(const std::shared_ptr<Ended> &e)
{
    return fakes::FakeServer::waitUntil([&] { return e->done; });
}

// The report stores against the fake company server: the fetchers are thin calls of the client's
// get, as the home shell installs them. Every store starts empty and the language is Bulgarian.
class ReportStoreTest : public ApiFixture {
protected:
    ReportStoreTest()
    {
        signIn(QStringLiteral("access"), QStringLiteral("refresh"));
        resetStores();
    }
    ~ReportStoreTest() override
    {
        resetStores();
        run(Lang::instance().set(Lang::kBulgarian));
    }

    static void resetStores()
    {
        tacho::CardActivities::instance().reset();
        tacho::CardCompensations::instance().reset();
        tacho::CardInfringements::instance().reset();
        tacho::Travel::instance().reset();
    }

    tacho::ReportFetcher activityFetcher()
    {
        return [c = client.get()](QString path) { return c->get(path); };
    }
    void installActivityFetcher() { tacho::CardActivities::instance().fetcher.set(activityFetcher()); }

    // The requests as the server received them, without the API root: "/my/...?query".
    QStringList received() const
    {
        QStringList out;
        for (const auto &r : server.requests()) {
            QString line = r.path.mid(3); // "/v1"
            if (!r.query.isEmpty())
                line += QLatin1Char('?') + QString::fromUtf8(r.query);
            out << line;
        }
        return out;
    }

    static QString supportFile(const QString &relative) { return AppPaths::supportPath(relative); }
    static QStringList filesIn(const QString &folder)
    {
        return QDir(AppPaths::supportPath(folder)).entryList(QDir::Files, QDir::Name);
    }
    static QByteArray contents(const QString &relative)
    {
        QFile f(supportFile(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes a stored record {"at", "data"} as a store would have.
    static void keepRecord(const QString &relative, const Json &data, const QString &at = QStringLiteral("2024-05-01T14:03:22.123"))
    {
        QDir().mkpath(QFileInfo(supportFile(relative)).path());
        QFile f(supportFile(relative));
        f.open(QIODevice::WriteOnly);
        f.write(json::dump(Json{{"at", json::str(at)}, {"data", data}}));
    }
};

// Collects the tachograph log lines while alive.
class TachoLog {
public:
    TachoLog()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.tacho.debug=true"));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { lines() << m; });
    }
    ~TachoLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler m_previous;
};

} // namespace corvane::test
