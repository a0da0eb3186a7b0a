// A store in a process of its own, for the tests that kill it mid-transfer.
// Arguments: maps folder, preferences file, server base, country code, and optionally a point of
// the store (OfflineMaps::reached) at which the process ends itself with SIGKILL.
#include "core/clock.h"
#include "i18n/lang.h"
#include "offline/offline_maps.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

// The installed maps are loaded first, so an installed country gets its patch run.
QCoro::Task<void> start(corvane::offline::OfflineMaps &store, QString server, QString code)
{
    co_await store.load();
    store.useServer(server);
    store.download(code);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: offline_download_child MAPS_DIR PREFS_INI SERVER CODE [POINT]\n");
        return 2;
    }
    corvane::Preferences prefs(args[2]);
    corvane::Lang lang(&prefs);
    corvane::offline::OfflineMaps store(corvane::Clock::instance(), prefs, args[1], &lang);
    if (args.size() == 6) {
        const QByteArray stop = args[5].toUtf8();
        store.reached = [stop](const char *point) {
            if (stop == point)
                std::raise(SIGKILL); // no clean-up of any kind, as a kill from outside
        };
    }
    start(store, args[3], args[4]);
    return app.exec();
}
