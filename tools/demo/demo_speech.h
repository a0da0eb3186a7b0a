#pragma once

#include <QString>

#include <functional>

namespace corvane {
class QtTts;
} // namespace corvane

namespace corvane::demo {

// The demo's report of its guidance: "say: <phrase>" for each phrase as the speech engine is given
// it; a phrase dropped before it reached the engine, or with no engine at all, is not written.
// `log` takes each line; the console by default.
void logSaid(QtTts &voice, std::function<void(const QString &)> log = {});

} // namespace corvane::demo
