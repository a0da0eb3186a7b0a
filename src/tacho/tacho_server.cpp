#include "tacho/tacho_server.h"

#include "api/api_error.h"
#include "api/client.h"
#include "api/session.h"
#include "api/session_error.h"
#include "core/error_text.h"

#include <QPointer>

namespace corvane::tacho {

namespace {

QCoro::Task<void> uploadHalf(QPointer<Session> session, Json rows)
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

// The snapshots and then the link events of a batch, each half a post of its own. When the
// snapshots were taken and the events fail, the history hears which rows the server has.
QCoro::Task<void> uploadBatch(QPointer<Session> session, Json rows)
{
    if (!rows.is_array()) {
        co_await uploadHalf(session, std::move(rows));
        co_return;
    }
    Json snapshots = Json::array();
    Json events = Json::array();
    std::vector<size_t> snapshotRows;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (json::member(rows[i], "event")) {
            events.push_back(std::move(rows[i]));
        } else {
            snapshots.push_back(std::move(rows[i]));
            snapshotRows.push_back(i);
        }
    }
    if (!snapshots.empty())
        co_await uploadHalf(session, std::move(snapshots));
    if (events.empty())
        co_return;
    if (snapshotRows.empty()) {
        co_await uploadHalf(session, std::move(events));
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await uploadHalf(session, std::move(events));
    } catch (const HistoryRefused &) {
        throw; // the events are refused for good; the snapshots are in: the batch is done
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw HistoryPartlyTaken(std::move(snapshotRows), errorText(failure));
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
