// A store in a process of its own, for the test that kills it mid-transfer.
// Arguments: maps folder, preferences file, server base, country code.
#include "core/clock.h"
#include "i18n/lang.h"
#include "offline/offline_maps.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: offline_download_child MAPS_DIR PREFS_INI SERVER CODE\n");
        return 2;
    }
    corvane::Preferences prefs(args[2]);
    corvane::Lang lang(&prefs);
    corvane::offline::OfflineMaps store(corvane::Clock::instance(), prefs, args[1], &lang);
    store.useServer(args[3]);
    store.download(args[4]);
    return app.exec();
}
