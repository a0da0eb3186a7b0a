#pragma once

#include "offline/byte_source.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace corvane {
class Clock;
}

namespace corvane::offline {

struct RangeTimeouts {
    std::chrono::milliseconds headers{20'000};
    std::chrono::milliseconds body{30'000};
};

// HTTP range requests ("Range: bytes=a-b") of one URL, made while `client` lives, each on a
// connection of its own on the calling thread that takes at most a small window ahead of the reader.
// Only a 206 answer is accepted; any other status fails with MapError(http) "HTTP <status> for a
// range of <url>", a server that ignores the range (200) included, and a body longer than asked
// with "more bytes than asked". Headers must arrive within `timeouts.headers` and the body within a
// further `timeouts.body`, counted on `clock`. `headRead` (may be empty) is told when an answer's
// head is in.
RangeFetch httpRangeFetch(QNetworkAccessManager *client, QUrl url, Clock &clock, RangeTimeouts timeouts = {},
                          std::function<void()> headRead = {});

} // namespace corvane::offline
