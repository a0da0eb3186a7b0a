#pragma once

#include "offline/byte_source.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>

namespace corvane {
class Clock;
}

namespace corvane::offline {

struct RangeTimeouts {
    std::chrono::milliseconds headers{20'000};
    std::chrono::milliseconds body{30'000};
};

// HTTP range requests ("Range: bytes=a-b") of one URL through the app's transport (one kept
// connection carries them one after another), made while `owner` lives: a read under way ends when
// it goes.
// Only a 206 answer is accepted; any other status fails with MapError(http) "HTTP <status> for a
// range of <url>", a server that ignores the range (200) included, and a body longer than asked
// with "more bytes than asked". Headers must arrive within `timeouts.headers` and the body within a
// further `timeouts.body`, counted on `clock`. `headRead` (may be empty) is told when an answer's
// head is in.
RangeFetch httpRangeFetch(QObject *owner, QUrl url, Clock &clock, RangeTimeouts timeouts = {},
                          std::function<void()> headRead = {});

} // namespace corvane::offline
