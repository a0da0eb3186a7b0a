#include "tacho/tacho_server.h"

#include "api/api_error.h"
#include "api/client.h"
#include "api/session.h"
#include "api/session_error.h"

#include <QPointer>

namespace corvane::tacho {

namespace {

QCoro::Task<void> uploadBatch(QPointer<Session> session, Json rows)
{
    if (!session)
        throw SessionError(SessionFailure::locked);
    try {
        co_await session->uploadTachoSnapshots(std::move(rows));
    } catch (const ApiException &e) {
        if (e.status() == 422)
            throw HistoryRefused(e.message());
        throw;
    }
}

QCoro::Task<std::optional<Json>> getDays(QPointer<ApiClient> api, QString from, QString to)
{
    if (!api)
        throw ApiException::noAnswer();
    co_return co_await api->get(QStringLiteral("/my/distance?from=") + from + QStringLiteral("&to=") + to);
}

} // namespace

TachoHistory::Uploader::Function historyUploader(Session &session)
{
    return [session = QPointer<Session>(&session)](Json rows) { return uploadBatch(session, std::move(rows)); };
}

DayDistances::Fetcher dayDistanceFetcher(ApiClient &api)
{
    return [api = QPointer<ApiClient>(&api)](QString from, QString to) {
        return getDays(api, std::move(from), std::move(to));
    };
}

} // namespace corvane::tacho
