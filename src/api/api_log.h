#pragma once

#include <QLoggingCategory>

// The server client logs methods, paths, statuses and failures; never a token, a PIN or the body of a
// token call.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
