/*
 * Defines the core area's logging category, declared in the header.
 */
#include "core/log.h"

Q_LOGGING_CATEGORY(lcCore, "corvane.core")
