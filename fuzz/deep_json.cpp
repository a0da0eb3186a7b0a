// Large texts built from a small input, read through the app's own readers of JSON: a server
// answer parsed off the event loop (as a plain answer and as a token answer), a realtime frame,
// the card analysis file read at start-up, a line of the history queue, a kept report. Whatever
// a reader takes in is copied and written out again, as the app does with what it keeps.
#include "fuzz_support.h"

#include "api/answer_decoding.h"
#include "api/realtime.h"
#include "platform/preferences.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "fake_realtime_socket.h"
#include "platform/app_paths.h"
#include "tacho/report_cache.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <exception>

using namespace corvane;

namespace {

// The most a unit is repeated: 400,000 levels of nesting, or a stream some megabytes long.
constexpr int kMostRepeats = 400'000;

QTemporaryDir *appRoot = nullptr;
FakeClock *fakeClock = nullptr;

// Takes in a value as the app would keep it: a copy, written out.
void keep(const Json &value)
{
    const Json copy = value;
    json::dump(copy);
}

void readAnswer(const QByteArray &text)
{
    HttpAnswer answer;
    answer.status = 200;
    answer.body = text;
    try {
        if (const auto value = test::run(decodeAnswerAside(answer)))
            keep(*value);
    } catch (const std::exception &) {
    }
    try {
        keep(test::run(decodeTokenAnswerAside(answer)));
    } catch (const std::exception &) {
    }
}

void readFrame(const QByteArray &text)
{
    fakes::FakeRealtimeSockets sockets;
    Realtime realtime(
        {QStringLiteral("private-user.5")},
        [](const QString &, const QString &, const Json &data) {
            if (!data.is_object())
                std::abort(); // an event's data is always an object
            keep(data);
        },
        nullptr, QStringLiteral("ws://rt.test:6001/app/k"),
        Realtime::Ports{*fakeClock, sockets.factory(), [](QString, QString) -> QCoro::Task<Json> { co_return Json::object(); }});
    realtime.connect();
    sockets.last()->receive(QString::fromUtf8(text));
    realtime.close();
}

void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

void readAnalysis(const QByteArray &text)
{
    tacho::TachoFiles files(*fakeClock, [](const QString &) {});
    writeFile(QDir(AppPaths::supportDir()).filePath(QStringLiteral("tacho_files/analysis.json")), text);
    test::run(files.load());
    if (files.analysis())
        keep(files.analysis()->raw());
}

void readHistory(const QByteArray &text)
{
    writeFile(AppPaths::supportPath(tacho::TachoHistory::kFileName), text);
    fakes::FakeBleCentral central(*fakeClock);
    fakes::FakeAppLifecycle lifecycle;
    Preferences prefs(QDir(appRoot->path()).filePath(QStringLiteral("prefs.ini")));
    tacho::TachoFiles files(*fakeClock, [](const QString &) {});
    tacho::TachoService service(central, *fakeClock, prefs, lifecycle, files);
    tacho::TachoHistory history(service, *fakeClock, [](const QString &) {});
    for (const Json &entry : history.queue())
        keep(entry);
}

void readReport(const QByteArray &text)
{
    tacho::ReportFolder folder(QStringLiteral("fuzz_reports"));
    const QString file = folder.fileOf(QStringLiteral("r"));
    writeFile(file, text);
    try {
        if (const auto kept = folder.read(file))
            keep(kept->data);
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startAppOnFakeClock(argc, argv);
    appRoot = new QTemporaryDir;
    AppPaths::setRootForTests(appRoot->path());
    fakeClock = static_cast<FakeClock *>(&Clock::instance());
    return 0;
}

// The input: the reader (one byte), the repeats (three bytes, big-endian, at most 400,000), then
// pieces headed by their one-byte length: the unit that opens, the unit that closes, the middle and
// the head; the rest is the tail. The text read: head, opening unit × repeats, middle, closing
// unit × repeats, tail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    const int reader = in.byte() % 5;
    const int high = in.byte();
    const int repeats = int((std::uint32_t(high) << 16 | in.word()) % (kMostRepeats + 1));
    const QByteArray open = in.piece();
    const QByteArray close = in.piece();
    const QByteArray middle = in.piece();
    const QByteArray head = in.piece();
    const QByteArray tail = in.rest();
    const QByteArray text = head + open.repeated(repeats) + middle + close.repeated(repeats) + tail;
    switch (reader) {
    case 0: readAnswer(text); break;
    case 1: readFrame(text); break;
    case 2: readAnalysis(text); break;
    case 3: readHistory(text); break;
    default: readReport(text); break;
    }
    return 0;
}
