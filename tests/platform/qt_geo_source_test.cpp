#include "platform/qt_geo_source.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace corvane;

namespace {

constexpr double kLat = 42.6977; // 42° 41.862' N
constexpr double kLng = 23.3219; // 23° 19.314' E
constexpr double kDegreeM = 111'195.0;

QByteArray sentence(const QByteArray &body)
{
    quint8 sum = 0;
    for (char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// A GGA (HDOP 1.2) and an RMC (10 knots, course 87.5°) for a point `metresNorth` of kLat, at
// 08:15:30 plus `centis` hundredths of a second.
QByteArray fixAt(double metresNorth, int centis)
{
    const double lat = kLat + metresNorth / kDegreeM;
    const int degrees = int(lat);
    const QByteArray latText = QByteArray::number(degrees) + QByteArray::number((lat - degrees) * 60, 'f', 4)
                                                                 .rightJustified(7, '0');
    const QByteArray time = "0815" + QByteArray::number(30 + centis / 100) + "."
        + QByteArray::number(centis % 100).rightJustified(2, '0');
    return sentence("GPGGA," + time + "," + latText + ",N,02319.3140,E,1,08,1.2,550.0,M,36.0,M,,")
        + sentence("GPRMC," + time + ",A," + latText + ",N,02319.3140,E,10.0,87.5,010326,,");
}

class QtGeoSourceNmea : public ::testing::Test {
protected:
    // Writes a short drive: small steps of 2 m and larger ones of 18-20 m, 50 ms apart (the reader
    // replays in real time; wider gaps keep a busy machine from running fixes together).
    QString writeLog(const std::vector<double> &metresNorth)
    {
        QByteArray log;
        int centis = 0;
        for (double m : metresNorth) {
            log += fixAt(m, centis);
            centis += 5;
        }
        // The reader holds each fix back until the next time stamp shows up.
        log += fixAt(metresNorth.back(), centis);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("drive.nmea"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
        return path;
    }

    struct Received {
        std::vector<GeoPosition> positions;
        std::vector<GeoError> errors;
    };

    // Runs the event loop until `done` holds (the log replays in real time: a few tens of ms).
    static bool waitFor(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a safety bound only
        if (!done())
            loop.exec();
        return done();
    }

    QTemporaryDir dir;
};

TEST_F(QtGeoSourceNmea, ReadsSpeedHeadingAndAccuracyAndDropsStepsBelowTheFilter)
{
    const std::vector<double> drive{0, 2, 4, 20, 22, 40, 41, 60};
    QtGeoSource source(QStringLiteral("nmea"), {{QStringLiteral("nmea.source"), writeLog(drive)}});
    ASSERT_TRUE(test::run(source.serviceEnabled()));
    EXPECT_EQ(test::run(source.checkPermission()), GeoPermission::granted);

    Received all, filtered;
    auto listen = [](Received &r) {
        return GeoListener{[&r](const GeoPosition &p) { r.positions.push_back(p); },
                           [&r](const GeoError &e) { r.errors.push_back(e); }};
    };
    auto unfiltered = test::run(source.open(GeoAccuracy::high, 0, listen(all)));
    auto active = test::run(source.open(GeoAccuracy::high, 15, listen(filtered)));
    // Both replay the whole log; the filtered one lets the 0, 20, 40 and 60 m points through.
    ASSERT_TRUE(waitFor([&] { return all.positions.size() >= drive.size() && filtered.positions.size() >= 4; }));

    // The log ends with its last fix once more (so that the reader hands over the one before it);
    // the reader replays in real time, and on a loaded machine that closing fix may come too.
    ASSERT_GE(all.positions.size(), drive.size());
    ASSERT_LE(all.positions.size(), drive.size() + 1);
    std::vector<double> north;
    for (const auto &p : filtered.positions)
        north.push_back(std::round((p.lat - kLat) * kDegreeM));
    EXPECT_EQ(north, (std::vector<double>{0, 20, 40, 60})) << "steps under 15 m from the last one sent are dropped";

    for (const auto &p : all.positions) {
        EXPECT_NEAR(p.speedMps, 10 * 1852.0 / 3600, 1e-3);
        EXPECT_DOUBLE_EQ(p.headingDeg, 87.5);
        ASSERT_TRUE(p.accuracyM);
        EXPECT_DOUBLE_EQ(*p.accuracyM, 6.0) << "5 m per unit of HDOP, as for the tachograph";
        EXPECT_NEAR(p.lng, kLng, 1e-6);
    }
    EXPECT_EQ(all.positions[0].timestamp, fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 15, 30), QTimeZone::utc())));
    EXPECT_TRUE(all.errors.empty());

    test::run(unfiltered->cancel());
    test::run(active->cancel());
}

TEST_F(QtGeoSourceNmea, AMissingLogIsNoSource)
{
    QtGeoSource source(QStringLiteral("nmea"),
                       {{QStringLiteral("nmea.source"), QDir(dir.path()).filePath(QStringLiteral("none.nmea"))}});
    EXPECT_FALSE(test::run(source.serviceEnabled()));
    try {
        test::run(source.open(GeoAccuracy::high, 0, {}));
        ADD_FAILURE() << "opened a source that does not exist";
    } catch (const GeoError &e) {
        EXPECT_EQ(e.reason(), GeoError::Reason::unavailable);
    }
    EXPECT_FALSE(test::run(source.lastKnown()));
}

} // namespace
