/*
 * Defines the logging category under which the language code writes its warnings.
 */
#include "i18n/log.h"

Q_LOGGING_CATEGORY(lcI18n, "corvane.i18n")
