/*
 * Defines the logging category that the parking code writes to.
 */
#include "parking/log.h"

Q_LOGGING_CATEGORY(lcParking, "corvane.parking")
