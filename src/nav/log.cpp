/*
 * Defines the Qt logging category that carries the name corvane.nav.
 */
#include "nav/log.h"

Q_LOGGING_CATEGORY(lcNav, "corvane.nav")
