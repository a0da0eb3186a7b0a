/*
 * Turns errors into text; for an exception_ptr, rethrowing it inside a try lets the catch clauses
 * find its type.
 */
#include "core/error_text.h"

namespace corvane {

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace corvane
