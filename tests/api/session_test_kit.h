#pragma once

#include "api/session.h"
#include "api_fixture.h"

#include <QStringList>

namespace corvane::test {

// Stands in for the realtime service: records which channels were opened and whether they were closed.
struct RealtimeLog {
    struct Connection final : RealtimeConnection {
        Connection(RealtimeLog &log, QStringList channels)
            : log(log)
            , channels(std::move(channels))
        {
        }
        void close() override { log.closed << channels.join(QLatin1Char(' ')); }
        void reconnectNow() override {}
        RealtimeLog &log;
        QStringList channels;
    };

    RealtimeConnector connector()
    {
        return [this](RealtimeRequest request) {
            opened << request.channels.join(QLatin1Char(' '));
            auto connection = std::make_unique<Connection>(*this, request.channels);
            last = std::move(request);
            return connection;
        };
    }

    // Delivers an event as the last opened connection would.
    void push(const char *event, const Json &data) { last.onEvent(QString(), QString::fromUtf8(event), data); }

    QStringList opened;
    QStringList closed;
    RealtimeRequest last;
};

// A session on a client against the fake server. The driver routes answer a signed-in driver with
// no vehicle, no tasks and no messages until a test scripts otherwise.
class SessionFixture : public ApiFixture {
protected:
    SessionFixture()
    {
        session = std::make_unique<Session>(*client, *sandbox.prefs);
        session->setRealtimeConnector(realtime.connector());
        quietLoads();
    }

    static Json driver(std::int64_t id = 5)
    {
        return Json{{"id", id},         {"is_driver", true}, {"pin_known", true},
                    {"name", "Иван"},   {"company", {{"id", 3}, {"name", "Транс ООД"}}}};
    }

    // A stored refresh token that the server accepts and "/me" answering `user`.
    void serverKnows(const Json &user)
    {
        secure.values[ApiClient::kRefreshTokenKey] = QStringLiteral("r1");
        server.on("POST", "/v1/auth/refresh",
                  fakes::Reply::json(Json{{"access_token", "a1"}, {"refresh_token", "r2"}}));
        server.on("GET", "/v1/me", fakes::Reply::json(Json{{"user", user}}));
    }

    void quietLoads()
    {
        server.on("GET", "/v1/my/vehicle", fakes::Reply::json(Json{{"assignment", nullptr}}));
        server.on("GET", "/v1/my/tasks", fakes::Reply::json(Json::array()));
        server.on("GET", "/v1/messages", fakes::Reply::json(Json::array()));
        server.on("GET", "/v1/maps/config", fakes::Reply::json(Json{{"routing", true}}));
    }

    // Starts a session of `user` and expects it ready; the record of requests starts empty afterwards.
    void startReady(const Json &user = driver())
    {
        serverKnows(user);
        test::run(session->start());
        ASSERT_EQ(session->state(), SessionState::ready);
        server.clearRequests();
    }

    // The JSON body of the only request of that method and path.
    Json onlyBody(QByteArrayView method, const QString &path)
    {
        const auto list = server.requestsTo(method, path);
        EXPECT_EQ(list.size(), 1u) << path.toStdString();
        return list.empty() ? Json() : list.front().json().value_or(Json());
    }

    static Json vehicleJson(std::int64_t id, const char *plate, const char *type = "truck")
    {
        return Json{{"id", id}, {"plate", plate}, {"type", type}};
    }

    static Json assignmentJson(std::int64_t vehicle, std::optional<std::int64_t> trailer = std::nullopt)
    {
        Json a{{"vehicle", vehicleJson(vehicle, "CA1000AA")}};
        a["trailer"] = trailer ? vehicleJson(*trailer, "CA2000BB", "trailer") : Json();
        return a;
    }

    RealtimeLog realtime;
    std::unique_ptr<Session> session;
};

} // namespace corvane::test
