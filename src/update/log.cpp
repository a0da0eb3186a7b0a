/*
 * Defines the logging category that the update code writes to.
 */
#include "update/log.h"

Q_LOGGING_CATEGORY(lcUpdate, "corvane.update")
