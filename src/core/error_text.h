#pragma once

#include <QString>

#include <exception>

namespace corvane {

// The text of a caught error for the log: what() of a std::exception, "unknown error" otherwise.
QString errorText(const std::exception &e);
QString errorText(std::exception_ptr error);

} // namespace corvane
