#pragma once

#include <QString>

namespace corvane::server_address {

// The address as kept: blanks around it trimmed, every trailing "/" removed.
QString normalise(const QString &raw);

// Whether `host` names this machine: "localhost", 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

// Raises ApiError(InsecureServer) unless `server` is an absolute https URL with a host, or an
// http URL of a loopback host. Certificate checks stay on either way.
void requireSecure(const QString &server);

} // namespace corvane::server_address
