/*
 * Defines the logging category that the offline map code writes to.
 */
#include "offline/log.h"

Q_LOGGING_CATEGORY(lcOffline, "corvane.offline")
