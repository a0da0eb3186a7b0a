/*
 * Defines the logging category that the tachograph debug lines go through.
 */
#include "tacho/log.h"

Q_LOGGING_CATEGORY(lcTacho, "corvane.tacho")
