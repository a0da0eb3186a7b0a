#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

enum class SessionFailure {
    locked, // a background upload while the session is not ready
};

QString toString(SessionFailure failure);

// A call the session refuses in its present state; what() is the reason's text ("locked").
class SessionError : public std::runtime_error {
public:
    explicit SessionError(SessionFailure reason);
    SessionFailure reason() const { return m_reason; }

private:
    SessionFailure m_reason;
};

} // namespace corvane
