/*
 * Connects the speech engine's signal for a phrase it was handed to a line writer, with a flushed
 * console writer when the caller gives none.
 */
#include "demo_speech.h"

#include "platform/qt_tts.h"

#include <cstdio>

namespace corvane::demo {

void logSaid(QtTts &voice, std::function<void(const QString &)> log)
{
    if (!log)
        log = [](const QString &line) {
            std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        };
    QObject::connect(&voice, &QtTts::handed, &voice,
                     [log = std::move(log)](const QString &text) { log(QStringLiteral("say: ") + text); });
}

} // namespace corvane::demo
