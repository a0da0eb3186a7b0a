/*
 * Defines the logging category that the server client writes to.
 */
#include "api/api_log.h"

Q_LOGGING_CATEGORY(lcApi, "corvane.api")
