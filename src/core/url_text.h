#pragma once

#include <QString>

namespace corvane {

// A form-encoded query component: a blank becomes "+", all but A-Z a-z 0-9 - . _ ~ percent-encoded.
QString formComponent(const QString &text);

} // namespace corvane
