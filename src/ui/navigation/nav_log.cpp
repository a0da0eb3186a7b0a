/*
 * Defines the logging category named corvane.navscreen, by which its messages are filtered.
 */
#include "ui/navigation/nav_log.h"

Q_LOGGING_CATEGORY(lcNavScreen, "corvane.navscreen")
