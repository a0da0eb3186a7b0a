#pragma once

#include <QString>

#include <exception>
#include <string>

namespace corvane::offline {

// The one error of the map file readers and writers: country files, patch files and their sources.
class MapError : public std::exception {
public:
    enum class Reason {
        io,       // the file system refused an open, read, write or rename
        noSpace,  // a write found the disk full
        http,     // a range request answered with a status other than 206, or the transfer failed
        timeout,  // a range request's headers or body did not arrive in time
        format,   // bytes that do not follow the file format
        unsupported, // a well-formed file of a version or tile type this reader does not serve
        pastEnd,  // a read that runs past the end of a remote file
        argument, // a caller's argument out of range ("zoom 27", "nothing to merge")
        closed,   // a read on a source that was closed
    };

    MapError(Reason reason, QString message);

    Reason reason() const { return m_reason; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Reason m_reason;
    QString m_message;
    std::string m_what;
};

QString toString(MapError::Reason reason);

} // namespace corvane::offline
