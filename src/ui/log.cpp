/*
 * Defines the logging category lcUi, which writes under the name corvane.ui.
 */
#include "ui/log.h"

Q_LOGGING_CATEGORY(lcUi, "corvane.ui")
