// Runs a fuzz target without the fuzzer: the empty input, then every file named on the command
// line or found in a folder named there (in name order). A target that crashes, aborts or trips a
// check on one of them fails the run. Built with the normal build, so that every target keeps
// compiling and its seed corpus replays as a test case.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

int runOne(const QByteArray &input)
{
    // A copy of its own, as the fuzzer gives: reads past its end are the target's fault.
    const QByteArray copy(input.constData(), input.size());
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(copy.constData()), std::size_t(copy.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString &name : names)
                inputs.append(QDir(path).filePath(name));
        } else if (info.isFile()) {
            inputs.append(path);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
    }
    int fuzzerArgc = 1;
    char **fuzzerArgv = argv;
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&fuzzerArgc, &fuzzerArgv);

    runOne(QByteArray());
    for (const QString &path : std::as_const(inputs)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", qPrintable(path));
            return 2;
        }
        std::fprintf(stderr, "%s\n", qPrintable(path));
        runOne(f.readAll());
    }
    std::printf("%lld inputs ran\n", static_cast<long long>(inputs.size()) + 1);
    return 0;
}
