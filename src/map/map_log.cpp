/*
 * Defines the logging category under which messages appear as corvane.map.
 */
#include "map/map_log.h"

Q_LOGGING_CATEGORY(lcMap, "corvane.map")
