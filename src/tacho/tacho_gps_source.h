#pragma once

#include "core/observable.h"
#include "tacho/gps_fix.h"

#include <optional>

namespace corvane::tacho {

// The tachograph's GNSS as the rest of the app sees it: the last parsed fix, and `changed` after
// every poll of the tachograph (whether or not the fix is new). Event-loop thread only.
class TachoGpsSource : public Observable {
    Q_OBJECT
public:
    using Observable::Observable;
    ~TachoGpsSource() override = default;

    // None until a poll has read the GNSS record.
    virtual std::optional<GpsFix> gps() const = 0;
};

} // namespace corvane::tacho
