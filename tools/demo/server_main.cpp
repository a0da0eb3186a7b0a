// corvane-demo-server: the demo company's server on the loopback address, for local runs of the app.
//   corvane-demo-server [--port N] [--offer-update] [--release-feed-down] [--quiet-timers] [--nothing-boarded]
// Prints "listening http://127.0.0.1:<port>" first, then one line per request ("METHOD /path -> status"),
// and ends when its standard input closes.
#include "demo_company.h"
#include "demo_timers.h"
#include "fake_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-demo-server"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Listen on this port (default: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption offerOption(QStringLiteral("offer-update"), QStringLiteral("The release feed offers a newer build."));
    QCommandLineOption quietOption(QStringLiteral("quiet-timers"),
                                   QStringLiteral("No timed dispatcher messages, tasks or live-tracking requests."));
    QCommandLineOption unboardedOption(QStringLiteral("nothing-boarded"),
                                       QStringLiteral("No vehicle is boarded at the start."));
    QCommandLineOption feedDownOption(QStringLiteral("release-feed-down"),
                                      QStringLiteral("The release feed fails (503), as does a release check."));
    parser.addOptions({portOption, offerOption, quietOption, unboardedOption, feedDownOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "corvane-demo-server: --port takes a number from 0 to 65535\n");
        return 2;
    }

    corvane::fakes::FakeServer server;
    if (!server.listenOn(quint16(port))) {
        std::fprintf(stderr, "corvane-demo-server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    corvane::demo::DemoCompany company(
        server, {parser.isSet(offerOption), parser.isSet(unboardedOption), parser.isSet(feedDownOption)});
    std::unique_ptr<corvane::demo::DemoTimers> timers;
    if (!parser.isSet(quietOption))
        timers = std::make_unique<corvane::demo::DemoTimers>(company);

    // One line per request: method, path and status only, never bodies, queries or headers.
    QObject::connect(&server, &corvane::fakes::FakeServer::replied, &server,
                     [&server](const corvane::fakes::RecordedRequest &request, int status) {
                         std::printf("%s %s -> %d\n", request.method.constData(), request.path.toUtf8().constData(),
                                     status);
                         std::fflush(stdout);
                         server.clearRequests(); // the demo runs for hours; nothing needs the record
                     });

    std::printf("listening %s\n", server.url().toUtf8().constData());
    std::fflush(stdout);

    // Ends when whoever started it closes its input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
