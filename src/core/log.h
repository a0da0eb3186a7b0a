#pragma once

#include <QLoggingCategory>

// Each area logs under its own category ("corvane.<area>"). Never log a token, the PIN or the
// body of a token call.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
