#pragma once

#include "offline/map_error.h"

#include <memory>
#include <optional>
#include <utility>

namespace corvane::offline {

// A map file opened for reading, or the refusal that says why it is not one: a MapError with its
// kind and a short reason ("not a map file", "version 4 is not supported", "cut root directory").
// It reads like the optional it stands for: test it, then use the file through -> and *.
template<class File>
class Opened {
public:
    // Nothing opened yet (for holders that are filled later).
    Opened()
        : m_refusal(MapError(MapError::Reason::io, QStringLiteral("not opened")))
    {
    }
    Opened(File file)
        : m_file(std::move(file))
    {
    }
    Opened(MapError refusal)
        : m_refusal(std::move(refusal))
    {
    }

    explicit operator bool() const { return m_file.has_value(); }
    bool has_value() const { return m_file.has_value(); }
    File &operator*() { return *m_file; }
    const File &operator*() const { return *m_file; }
    File *operator->() { return &*m_file; }
    const File *operator->() const { return &*m_file; }
    // The file, or null when refused.
    File *get() { return m_file ? &*m_file : nullptr; }
    const File *get() const { return m_file ? &*m_file : nullptr; }

    // Why the file was refused; only for a refused one.
    const MapError &refusal() const { return *m_refusal; }

    // The file for callers that hold it as an optional or a unique_ptr; empty when refused.
    operator std::optional<File>() && { return std::move(m_file); }
    operator std::unique_ptr<File>() &&
    {
        return m_file ? std::make_unique<File>(std::move(*m_file)) : nullptr;
    }

private:
    std::optional<File> m_file;
    std::optional<MapError> m_refusal;
};

} // namespace corvane::offline
