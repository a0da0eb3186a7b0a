#pragma once

#include <QString>

#include <stdexcept>

namespace corvane::tacho {

// Live data that does not fit its layout; it fails the poll round that read it.
class LiveDataError : public std::runtime_error {
public:
    enum class Reason {
        tooShort, // fewer bytes or values than the layout needs
        badTime,  // a GNSS time or date with characters that are not digits
    };

    LiveDataError(Reason reason, const QString &message)
        : std::runtime_error(message.toStdString()), m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Reason m_reason;
};

inline QString toString(LiveDataError::Reason reason)
{
    switch (reason) {
    case LiveDataError::Reason::tooShort:
        return QStringLiteral("too short");
    case LiveDataError::Reason::badTime:
        return QStringLiteral("bad time");
    }
    return {};
}

} // namespace corvane::tacho
