/*
 * Defines the logging category for the position code's warnings.
 */
#include "location/log.h"

Q_LOGGING_CATEGORY(lcLocation, "corvane.location")
