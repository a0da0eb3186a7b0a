#pragma once

#include "tacho/day_distance.h"
#include "tacho/tacho_history.h"

namespace corvane {
class ApiClient;
class Session;
} // namespace corvane

// The tachograph stores' ways to the company server, as the home shell installs them. A library
// of its own above corvane_api and corvane_tacho: the api floor must not be linked by tacho.
namespace corvane::tacho {

// Session::uploadTachoSnapshots bound to `session` (held weakly: a gone session fails like a
// locked one). A batch the server refuses with status 422 becomes HistoryRefused, so the history
// drops it; every other failure passes unchanged and the history keeps the batch.
TachoHistory::Uploader::Function historyUploader(Session &session);

// GET "/my/distance?from=<from>&to=<to>" through `api` (held weakly), the day texts as given.
DayDistances::Fetcher dayDistanceFetcher(ApiClient &api);

} // namespace corvane::tacho
