#pragma once

#include "offline/byte_source.h"

#include <QPointer>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace corvane {
class Clock;
}

namespace corvane::offline {

struct RangeTimeouts {
    std::chrono::milliseconds headers{20'000};
    std::chrono::milliseconds body{30'000};
};

// HTTP range requests ("Range: bytes=a-b") of one URL, sent with `client`. Only a 206 answer is
// accepted; any other status fails with MapError(http) "HTTP <status> for a range of <url>", a
// server that ignores the range (200) included. Headers must arrive within `timeouts.headers`
// and the body within a further `timeouts.body`, counted on `clock`.
RangeFetch httpRangeFetch(QNetworkAccessManager *client, QUrl url, Clock &clock, RangeTimeouts timeouts = {});

} // namespace corvane::offline
