#pragma once

#include "core/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace corvane {

// Why a server call failed.
enum class ApiFailure {
    NoConnection,   // no answer: refused, reset, cut, unknown host, TLS failure
    TimedOut,       // the exchange did not end within its time-out
    BadAnswer,      // an answer below 400 that is not JSON, or a token answer that is not an object
    InsecureServer, // a server base that is not https (plain http is for loopback only) or not a URL
    UnreadableFile, // the file of an upload cannot be opened
    Refused,        // an answer with status 400 or more: ApiException
    SignedOut,      // the session cannot be refreshed any more: SignedOut
    PinRequired,    // the server wants the PIN before it refreshes: PinRequired
};

QString toString(ApiFailure failure);

// Every failure of a server call. Callers that need the server's answer catch ApiException;
// the session catches SignedOut and PinRequired.
class ApiError : public std::runtime_error {
public:
    // `connectFailed`: no connection could be made at all (host not found, refused, network down),
    // as opposed to one that broke off.
    ApiError(ApiFailure reason, const QString &message, bool connectFailed = false);

    ApiFailure reason() const { return m_reason; }
    bool connectFailed() const { return m_connectFailed; }
    // The failure's own text: shown to the driver after a lead-in such as "Няма връзка със сървъра".
    QString message() const { return m_message; }

private:
    ApiFailure m_reason;
    QString m_message;
    bool m_connectFailed = false;
};

// An answer with status 400 or more (any body), or status 0 raised by a caller for a missing answer.
class ApiException : public ApiError {
public:
    // `body` is kept only when it is a JSON object.
    explicit ApiException(int status, std::optional<Json> body = std::nullopt);

    // Status 0 with the message "Няма връзка със сървъра": a call that needed an answer and got none.
    static ApiException noAnswer();

    int status() const { return m_status; }
    const std::optional<Json> &body() const { return m_body; }
    // The body's "error" when it is a text, else "http_" and the status.
    QString code() const { return m_code; }
    // Whether the cause may pass by itself (408, 429, 5xx, status 0): the tokens stay on a failed refresh.
    bool isTransient() const;

    static QString codeOf(int status, const std::optional<Json> &body);
    static QString messageOf(int status, const std::optional<Json> &body);

private:
    int m_status;
    std::optional<Json> m_body;
    QString m_code;
};

// The refresh token is gone or was refused; `reason` is "no_token" or the server's error code.
class SignedOut : public ApiError {
public:
    explicit SignedOut(QString reason);
    QString reason() const { return m_reasonCode; }

private:
    QString m_reasonCode;
};

// The server asks for the PIN before it refreshes the session; the tokens stay.
class PinRequired : public ApiError {
public:
    PinRequired();
};

} // namespace corvane
