// Runs the tachograph service against the simulated tachograph and prints what it does: the
// chooser, the log, three rounds of live values, the history's queued lines, a card download
// from slot 1 with its trace, and the card files' index.
#include "card_image_builder.h"
#include "core/fake_clock.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;

namespace {

// One stream is built on the first call and shared by every printer here. It buffers, so text
// reaches the terminal at a flush, which each printing step does at its end.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// Minutes become hours and padded minutes: 225 gives 3:45 and 65 gives 1:05. A negative count
// prints as a dash.
QString minutesText(int m) { return m < 0 ? QStringLiteral("–") : QStringLiteral("%1:%2").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0')); }

// Drives time until `done` holds or `limit` passes: fake time in 1 ms steps, or the real event loop.
class Driver {
public:
    // A null clock selects the real event loop. The pointer is borrowed, so the clock must outlive
    // the driver.
    Driver(FakeClock *fake) : m_fake(fake) {}

    // Returns what `done` says after the wait, so a condition met in the very last step still
    // counts as success. `done` runs at least twice per call, so a condition with side effects
    // must bear repeating.
    bool until(const std::function<bool()> &done, Millis limit)
    {
        if (m_fake) {
            const TimePoint end = m_fake->now() + limit;
            // The condition is tested before each step: one that already holds costs no fake time,
            // and time stops at the first millisecond where it becomes true.
            while (!done() && m_fake->now() < end)
                m_fake->advance(1ms);
            return done();
        }
        QElapsedTimer t;
        t.start();
        // processEvents may return early when nothing is pending, so the elapsed timer and not the
        // number of passes ends the wait.
        while (!done() && t.elapsed() < limit.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

private:
    FakeClock *m_fake;
};

class LogPrinter {
public:
    explicit LogPrinter(const TachoService &service) : m_service(service) {}
    // Prints the log lines added since the last call (the log keeps the last 200).
    void flush()
    {
        const QStringList &lines = m_service.logLines();
        const QString last = m_printed.isEmpty() ? QString() : m_printed.last();
        // The last printed line is looked up by its text, because positions shift once old lines
        // fall out of the log. If it moved from index 199 to 196, printing resumes at 197. If it
        // is gone, lastIndexOf gives -1 and the whole log is printed from 0.
        qsizetype from = last.isEmpty() ? 0 : lines.lastIndexOf(last) + 1;
        for (qsizetype i = from; i < lines.size(); ++i) {
            out() << "  log  " << lines[i] << '\n';
            m_printed.append(lines[i]);
        }
        out().flush();
    }

private:
    const TachoService &m_service;
    QStringList m_printed;
};

// Call it only once a round has been read: the poll time is dereferenced without a check, while
// the other values are tested or given a placeholder.
void printValues(const TachoService &s, int round)
{
    out() << "poll " << round << " (" << s.lastPollAt()->toString(Qt::ISODate) << ")\n";
    if (const auto r = s.remaining())
        out() << "  driving to break " << minutesText(r->drivingToBreak) << ", daily driving left "
              << minutesText(r->dailyDrivingLeft) << ", weekly driving left " << minutesText(r->weeklyDrivingLeft) << '\n';
    if (const auto a = s.accumulated())
        out() << "  driven since break " << minutesText(a->drivingSinceBreak) << ", today "
              << minutesText(a->dailyDriving) << ", this week " << minutesText(a->weeklyDriving) << '\n';
    // A slot shows its number only when its state equals true; any other state prints as a dash.
    out() << "  cards " << (s.card1() == true ? "1" : "-") << (s.card2() == true ? "2" : "-") << ", driver "
          << s.driver1().value_or(QStringLiteral("?")) << ", plate " << s.plate().value_or(QStringLiteral("?")) << '\n';
    if (s.odometerKm())
        out() << "  odometer " << QString::number(*s.odometerKm(), 'f', 1) << " km";
    if (s.power())
        out() << ", supply " << QString::number(s.power()->volts, 'f', 1) << " V, ignition "
              << (s.power()->ignition ? "on" : "off");
    out() << '\n';
    out() << "  ten-hour days used " << (s.tenHourDaysUsed() ? QString::number(*s.tenHourDaysUsed()) : QStringLiteral("?"))
          << ", reduced rests used "
          << (s.reducedRestsUsed() ? QString::number(*s.reducedRestsUsed()) : QStringLiteral("?")) << '\n';
    // The longitude is read on the strength of the latitude alone, so the two have to be set
    // together.
    if (const auto g = s.gps())
        out() << "  gps " << (g->valid ? "valid" : "no fix") << (g->lat ? QStringLiteral(" %1, %2").arg(*g->lat, 0, 'f', 5).arg(*g->lng, 0, 'f', 5) : QString())
              << '\n';
    out().flush();
}

// The lines of the history's queue file, as they wait for an uploader.
void printHistory(const TachoHistory &history)
{
    out() << "history queue (" << TachoHistory::kFileName << "):\n";
    QFile queued(history.filePath());
    if (queued.open(QIODevice::ReadOnly)) {
        // Splitting text that ends in a newline leaves an empty last piece, which the check below
        // drops.
        for (const QByteArray &line : queued.readAll().split('\n')) {
            if (!line.isEmpty())
                out() << "  " << QString::fromUtf8(line) << '\n';
        }
    }
    out().flush();
}

// The coroutine reports through references, so the caller's variables must live until it ends.
// Exceptions are turned into text here because main discards the returned task and could not catch
// them.
QCoro::Task<void> download(TachoService &service, std::optional<TachoFile> &file, QString &failure, bool &done)
{
    try {
        file = co_await service.downloadCard(1);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Set last, since the waiting loop stops on it and then reads `file` and `failure`.
    done = true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The tachograph service against the simulated tachograph."));
    parser.addHelpOption();
    const QCommandLineOption realTime(QStringLiteral("real-time"), QStringLiteral("Run on the system clock."));
    const QCommandLineOption noFd8d(QStringLiteral("no-fd8d"), QStringLiteral("The tachograph refuses FD8D."));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"),
                                       QStringLiteral("The tachograph drops the link after N live requests."),
                                       QStringLiteral("N"));
    const QCommandLineOption noAdapter(QStringLiteral("no-adapter"), QStringLiteral("No Bluetooth adapter."));
    parser.addOptions({realTime, noFd8d, dropAfter, noAdapter});
    // Exits the program itself for --help or an unknown option, so nothing below has been set up
    // by then.
    parser.process(app);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.debug=false"));

    // Preferences and app files go under a directory that is deleted when main returns, so each
    // run starts empty. The root has to be set before the objects that use it are built.
    QTemporaryDir dir;
    AppPaths::setRootForTests(dir.path());
    Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    std::unique_ptr<FakeClock> fakeClock;
    SystemClock systemClock;
    // The fixed start is 08:00 UTC on that day, so times in the output repeat from run to run.
    if (!parser.isSet(realTime))
        fakeClock = std::make_unique<FakeClock>(TimePoint(std::chrono::seconds(1'767'600'000))); // 2026-01-05
    // The cast gives both branches the common base type that the conditional needs. Both clocks
    // are locals declared above, so the reference stays valid to the end of main.
    Clock &clock = fakeClock ? static_cast<Clock &>(*fakeClock) : systemClock;
    Clock::setInstance(&clock);
    Driver drive(fakeClock.get());

    fakes::FakeBleCentral central(clock);
    fakes::SimulatedTachograph tacho(central);
    tacho.remaining = {45, 45, 0, 320, 780, 540, 2100, 5000, 2700, 0, 0, 0, 0, 0, 0, 0};
    tacho.accumulated = {225, 210, 3300, 1800, 0, 240, 2400, 600, 780, 3600, 360, 0, 0, 0, 0, 0};
    // The record is stamped once, with the time at setup, so the clock must be chosen before this
    // line.
    tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, 42.6977, 23.3219, 62, 84, clock.nowUtc());
    tacho.cards[1] = fakes::CardImageBuilder().holder(QStringLiteral("IVANOV"), QStringLiteral("PETAR")).build();
    if (parser.isSet(noFd8d)) {
        tacho.refuse(0xFD8D, 0x31);
        // The single values repeat figures of the two arrays above: 225, 210 and 1800 from
        // `accumulated`, 45 and 320 from `remaining`.
        tacho.singleMinutes = {{0xF927, 225}, {0xF923, 45}, {0xF925, 210}, {0xF938, 320}, {0xF99A, 1800}};
    }
    if (parser.isSet(dropAfter))
        tacho.disconnectAfterRequests = parser.value(dropAfter).toInt();
    central.addDevice(QStringLiteral("5C:F3:70:00:00:01"), QStringLiteral("Headset"));
    if (parser.isSet(noAdapter)) {
        // As at an app start on a computer without an adapter, with a tachograph chosen before.
        central.setAdapterState(BleAdapterState::unsupported);
        prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
        prefs.setString(QStringLiteral("tacho.deviceName"), tacho.device().name);
    }

    fakes::FakeAppLifecycle lifecycle;
    TachoFiles files(clock);
    // Locals are destroyed in reverse order, so the history and the log printer go before the
    // service they were given, and the service before everything passed to it here.
    TachoService service(central, clock, prefs, lifecycle, files);
    TachoHistory history(service, clock);
    LogPrinter log(service);

    service.start();
    drive.until([&] { return service.link() != TachoLink::searching; }, 5s);
    if (parser.isSet(noAdapter)) {
        // The condition never holds, so this simply lets 65 seconds pass before the state and the
        // connect attempts are printed.
        drive.until([] { return false; }, 65s);
        log.flush();
        if (service.logLines().isEmpty())
            out() << "  log  (empty)\n";
        out() << "link " << toString(service.link()) << ", trouble "
              << (service.trouble() ? toString(*service.trouble()) : QStringLiteral("none")) << ", Bluetooth issue "
              << (service.bleIssue() ? toString(*service.bleIssue()) : QStringLiteral("none")) << ", connect attempts "
              << central.calls.filter(QStringLiteral("connect ")).size() << '\n';
        printHistory(history);
        return 0;
    }
    drive.until([&] { return !service.nearby().isEmpty(); }, 5s);
    out() << "chooser:\n";
    for (const FoundTacho &f : service.nearby())
        out() << "  " << f.name << "  " << f.id << "  " << f.rssi.value_or(0) << " dBm\n";
    // The exit status is 1 when nothing is found, no round arrives in time or the download yields
    // no file, and 0 otherwise.
    if (service.nearby().isEmpty()) {
        out() << "  nothing found\n";
        return 1;
    }
    service.choose(service.nearby().first());

    int round = 0;
    std::optional<QDateTime> lastPoll;
    while (round < 3) {
        // A round is recognised by a changed poll time. `lastPoll` starts empty, so the first wait
        // ends with the first round; the rounds print as 0, 1 and 2.
        if (!drive.until([&] { return service.lastPollAt() != lastPoll; }, 5min)) {
            log.flush();
            out() << "no round within 5 minutes; link " << toString(service.link()) << '\n';
            return 1;
        }
        lastPoll = service.lastPollAt();
        log.flush();
        printValues(service, round++);
    }

    // The first snapshot of a link holds only the first times read; the next one has everything.
    drive.until([&] { return history.size() >= 3; }, 60s);
    log.flush();
    printHistory(history);

    out() << "card download, slot 1:\n";
    std::optional<TachoFile> file;
    QString failure;
    bool done = false;
    // The link may be down at this point, for example with --drop-after. The result is not
    // checked: the download is tried anyway and reports its own failure.
    drive.until([&] { return service.link() == TachoLink::connected; }, 5min);
    // The coroutine starts at once and runs to its first suspension. Dropping the task does not
    // cancel it; it continues while the driver below moves time.
    download(service, file, failure, done);
    int lastBytes = -1;
    drive.until([&] {
        // Progress prints when the count enters another 4096-byte block. Since -1 / 4096 is 0,
        // 3000 bytes print nothing, 4200 print, 8100 stay silent and 8200 print again. Repeating
        // the test with an unchanged count prints nothing more.
        if (service.downloadBytes() && *service.downloadBytes() / 4096 != lastBytes / 4096) {
            lastBytes = *service.downloadBytes();
            out() << "  " << lastBytes << " B\n";
        }
        return done;
    }, 10min);
    log.flush();
    // The trace comes before the check for a file, so a failed download shows its steps too.
    out() << "trace:\n";
    for (const QString &line : files.lastTrace())
        out() << "  " << line << '\n';
    if (!file) {
        out() << "download failed: " << failure << '\n';
        return 1;
    }
    out() << "file: " << file->name() << '\n';
    QFile index(QDir(AppPaths::supportPath(QStringLiteral("tacho_files"))).filePath(QStringLiteral("index.json")));
    // An index that cannot be opened only leaves this line out; the run still counts as a success.
    if (index.open(QIODevice::ReadOnly))
        out() << "index.json: " << QString::fromUtf8(index.readAll()) << '\n';
    out().flush();
    return 0;
}
