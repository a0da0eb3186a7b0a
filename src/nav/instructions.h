#pragma once

#include "nav/route_model.h"

#include <QString>

namespace corvane::nav {

// The short instruction for a maneuver, as the maneuver panel shows it and the voice guide speaks
// it; the server's own text where the type has no fixed one.
QString shortInstruction(const Maneuver &m);

// The masculine ordinal of an exit number: "първия", "втория"... "{n}-ия" beyond eight.
QString ordinal(int n);

} // namespace corvane::nav
