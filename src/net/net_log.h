#pragma once

#include <QLoggingCategory>

// The transport logs methods, paths, statuses and failures; never a header value or a body.
Q_DECLARE_LOGGING_CATEGORY(lcNet)
