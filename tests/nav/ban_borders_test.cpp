// The country outlines of the ban maps and their cache file.
#include "nav/ban_borders.h"

#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;
using namespace std::chrono_literals;

namespace {

// A 10° square at 40..50 N, 0..10 E with a hole 44..46 N, 4..6 E, and an island inside the hole.
const char *kSquareWithHole = R"({"countries": [
  {"code": "AA", "polys": [
     [[40, 0, 40, 10, 50, 10, 50, 0], [44, 4, 44, 6, 46, 6, 46, 4]],
     [[44.5, 4.5, 44.5, 5.5, 45.5, 5.5, 45.5, 4.5]]]},
  {"code": "BB", "polys": [[[1, 2, 3]]]},
  {"code": "CC", "polys": []}]})";

// BanCountryShape::parse throws on a wrong shape and the helper lets that through, so the tests
// can expect errors from it directly.
std::vector<BanCountryShape> shapes(const char *json) { return BanCountryShape::parse(Json::parse(json)); }

} // namespace

TEST(BanCountryShape, ParsesFlatRingsAndDropsATrailingOddNumber)
{
    const auto all = shapes(kSquareWithHole);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].code, "AA");
    ASSERT_EQ(all[0].polys.size(), 2u);
    EXPECT_EQ(all[0].polys[0].size(), 2u);
    // Index 1 is the hole and index 2 its third pair: in 44, 4, 44, 6, 46, 6, 46, 4 that is
    // latitude 46, longitude 6.
    EXPECT_EQ(all[0].polys[0][1][2], (map::LatLng{46, 6}));
    // BB's ring [1, 2, 3] pairs 1 with 2; the 3 has no partner and is left out without an error.
    ASSERT_EQ(all[1].polys[0][0].size(), 1u);
    EXPECT_EQ(all[1].polys[0][0][0], (map::LatLng{1, 2}));
    // A null or absent list means no countries, whereas the wrong kinds in the next test throw.
    EXPECT_TRUE(BanCountryShape::parse(Json::parse(R"({"countries": null})")).empty());
    EXPECT_TRUE(BanCountryShape::parse(Json::object()).empty());
}

TEST(BanCountryShape, RefusesAnyMemberOfTheWrongKind)
{
    // Each text is valid JSON, so the error comes from reading the shapes. A country needs both a
    // text code and a list of polygons, and one bad coordinate or ring refuses the whole document.
    for (const char *bad : {R"({"countries": {}})", R"({"countries": [{"polys": []}]})",
                            R"({"countries": [{"code": 7, "polys": []}]})", R"({"countries": [{"code": "X"}]})",
                            R"({"countries": [{"code": "X", "polys": [[[1, "2"]]]}]})",
                            R"({"countries": [{"code": "X", "polys": [[5]]}]})", R"([])"})
        EXPECT_THROW(shapes(bad), json::JsonError) << bad;
}

TEST(BanCountryShape, HitTestTakesHolesOutButAnotherPolygonBackIn)
{
    // Copied out by value, because the vector it comes from is gone at the end of this statement.
    const auto aa = shapes(kSquareWithHole)[0];
    struct Case {
        map::LatLng at;
        bool inside;
    } cases[] = {
        {{42, 2}, true},      // in the outline
        {{44.2, 4.2}, false}, // in the hole
        {{45, 5}, true},      // in the hole, but on the island
        {{55, 5}, false},     // north of it
        {{45, 11}, false},    // east of it
    };
    // The point 45, 5 lies within both outlines: the first polygon turns it down because of its
    // hole, the island accepts it, and one acceptance is enough.
    for (const auto &c : cases)
        EXPECT_EQ(aa.contains(c.at), c.inside) << c.at.lat << "," << c.at.lng;
    EXPECT_FALSE(shapes(kSquareWithHole)[2].contains({0, 0}));
}

TEST(BanCountryShape, LabelSitsInTheLargestOutlineFirstOnATie)
{
    // The outline runs over 40..50 and 0..10, so its middle is 45, 5; the hole around that spot
    // does not move the label. The island has the same middle, so this line alone does not tell
    // which polygon was taken.
    EXPECT_EQ(shapes(kSquareWithHole)[0].label(), (map::LatLng{45, 5}));
    // Two equal boxes: the first wins; a larger later one takes over.
    EXPECT_EQ(shapes(R"({"countries": [{"code": "T", "polys": [[[0, 0, 2, 2]], [[10, 10, 12, 12]]]}]})")[0].label(),
              (map::LatLng{1, 1}));
    // The second box is 4 by 4 against 2 by 2, so its middle, 12, 12, is taken although it comes
    // later.
    EXPECT_EQ(shapes(R"({"countries": [{"code": "T", "polys": [[[0, 0, 2, 2]], [[10, 10, 14, 14]]]}]})")[0].label(),
              (map::LatLng{12, 12}));
    // Without an outline there is nothing to measure, whether the country has no polygons or, as
    // in the next line, a polygon without rings.
    EXPECT_EQ(shapes(kSquareWithHole)[2].label(), std::nullopt);
    EXPECT_EQ(shapes(R"({"countries": [{"code": "T", "polys": [[]]}]})")[0].label(), std::nullopt);
}

namespace {

// The file in a sandbox folder; the fetch counts its calls and answers `answer`.
class BordersFile : public ::testing::Test {
protected:
    BordersFile() { sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia")); }

    QString path() const { return sandbox.dir.filePath(QStringLiteral("ban-borders.json")); }
    // Sets both the bytes and the age of the file, the two things that decide between using it and
    // fetching. A failed assertion here leaves put, not the test that called it.
    void put(const QByteArray &bytes, std::chrono::hours age)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Closing first flushes the write, which would otherwise stamp the file with the present
        // again. ReadWrite keeps the bytes, where WriteOnly would empty the file, and setFileTime
        // needs it open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(toDateTime(sandbox.clock.now() - age), QFileDevice::FileModificationTime));
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // here.
    QByteArray contents() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::vector<BanCountryShape> load()
    {
        // A new object for each call, so nothing but the file on disk carries over from one load
        // to the next.
        BanBordersFile file(path(), sandbox.clock);
        // The coroutine uses the captures of this temporary lambda, which lives until the end of
        // the full expression; the task has to finish inside it.
        return test::run(file.load([this]() -> QCoro::Task<Json> {
            ++fetched;
            Json copy = answer;
            co_return copy;
        }));
    }

    test::Sandbox sandbox;
    Json answer = Json::parse(R"({"countries": [{"code": "NEW", "polys": []}]})");
    int fetched = 0;
};

} // namespace

TEST_F(BordersFile, IsUsedUntilThirtyDaysOldThenFetchedAndRewritten)
{
    const QByteArray old = R"({"countries": [{"code": "OLD", "polys": []}]})";
    put(old, 29 * 24h);
    EXPECT_EQ(load()[0].code, "OLD");
    EXPECT_EQ(fetched, 0);

    // Thirty days exactly already counts as too old; the limit itself is not part of the usable
    // age.
    put(old, 30 * 24h);
    EXPECT_EQ(load()[0].code, "NEW");
    EXPECT_EQ(fetched, 1);
    // Compared as parsed values, so the spacing and layout of the written file do not matter.
    EXPECT_EQ(Json::parse(contents().toStdString()), answer);
}

TEST_F(BordersFile, AMissingFileIsFetchedAndWritten)
{
    EXPECT_EQ(load()[0].code, "NEW");
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(Json::parse(contents().toStdString()), answer);
    // The pattern also matches names with something added after .json, so a leftover temporary
    // file of that kind would raise the count above one.
    EXPECT_EQ(QDir(sandbox.dir.path()).entryList({"ban-borders.json*"}, QDir::Files).size(), 1);
}

TEST_F(BordersFile, AYoungFileThatCannotBeUsedIsFetchedButLeftAsItIs)
{
    // Three stages of being unusable: text that is not JSON, JSON that is not an object, and an
    // object whose list has the wrong kind.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray("[1, 2]"), QByteArray(R"({"countries": 5})")}) {
        put(bad, 1h);
        fetched = 0;
        EXPECT_EQ(load()[0].code, "NEW");
        EXPECT_EQ(fetched, 1);
        // The caller gets the fetched outlines, but an unusable file younger than thirty days
        // keeps its bytes.
        EXPECT_EQ(contents(), bad);
    }
}

TEST_F(BordersFile, AFailedFetchPassesOnAndLeavesTheOldFile)
{
    const QByteArray old = R"({"countries": []})";
    put(old, 40 * 24h);
    BanBordersFile file(path(), sandbox.clock);
    EXPECT_THROW(test::run(file.load([]() -> QCoro::Task<Json> {
                     // The co_return after the throw is not reached, but it makes the lambda a
                     // coroutine: the exception then travels in the task instead of leaving the
                     // call itself.
                     throw std::runtime_error("offline");
                     co_return Json();
                 })),
                 std::runtime_error);
    // The fetch succeeds here but brings a list, which is refused before anything is written.
    EXPECT_THROW(test::run(file.load([]() -> QCoro::Task<Json> { co_return Json::array(); })), json::JsonError);
    EXPECT_EQ(contents(), old);
}

// The travel map's order: the same file and age, but a download that fails keeps the old outlines.
TEST_F(BordersFile, TheKeepingOrderFallsBackToTheOldOutlines)
{
    const QByteArray old = R"({"countries": [{"code": "OLD", "polys": [[[1, 2, 3]]]}]})";
    BanBordersFile file(path(), sandbox.clock);
    int asked = 0;
    // Builds a fetcher that counts its calls through a reference and holds its own copy of the
    // answer, so each case can set its own outcome.
    const auto answering = [&](std::optional<Json> a, bool fail = false) {
        return [&asked, a, fail]() -> QCoro::Task<std::optional<Json>> {
            ++asked;
            if (fail)
                throw std::runtime_error("offline");
            co_return a;
        };
    };
    struct Case {
        const char *name;
        std::chrono::hours age;
        std::optional<Json> answer;
        bool fail;
        QString code;
        int asked;
        bool rewritten;
    } cases[] = {
        {"29 days: no request", 29 * 24h, answer, false, "OLD", 0, false},
        {"31 days and an answer: replaced whole", 31 * 24h, answer, false, "NEW", 1, true},
        {"31 days and a failure", 31 * 24h, answer, true, "OLD", 1, false},
        {"31 days and no answer", 31 * 24h, std::nullopt, false, "OLD", 1, false},
        {"31 days and a list", 31 * 24h, Json::array(), false, "OLD", 1, false},
        {"31 days and a broken object", 31 * 24h, Json{{"countries", 5}}, false, "OLD", 1, false},
    };
    for (const Case &c : cases) {
        // Written anew for each case, since the second one replaces the file and the later ones
        // expect OLD again.
        put(old, c.age);
        asked = 0;
        const auto shapes = test::run(file.loadOrKeep(answering(c.answer, c.fail)));
        ASSERT_EQ(shapes.size(), 1u) << c.name;
        EXPECT_EQ(shapes[0].code, c.code) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(contents() != old, c.rewritten) << c.name;
        if (c.rewritten) {
            EXPECT_EQ(Json::parse(contents().toStdString()), answer) << c.name;
        }
    }
    // The ring [1, 2, 3] is one point.
    put(old, 1h);
    // With a file one hour old no fetcher is needed, so an empty one does.
    const auto kept = test::run(file.loadOrKeep({}));
    ASSERT_EQ(kept[0].polys[0][0].size(), 1u);
    EXPECT_EQ(kept[0].polys[0][0][0].lat, 1);
    EXPECT_EQ(kept[0].polys[0][0][0].lng, 2);

    // No file and no fetcher: none, and no file is made.
    QFile::remove(path());
    EXPECT_TRUE(test::run(file.loadOrKeep({})).empty());
    EXPECT_FALSE(QFile::exists(path()));
    // A file that cannot be read gives none and is not written over.
    put("not json", 40 * 24h);
    // At 40 days the fetcher is asked and its answer returned, yet the unreadable bytes stay on
    // disk.
    EXPECT_EQ(test::run(file.loadOrKeep(answering(answer)))[0].code, "NEW");
    EXPECT_EQ(contents(), "not json");
}
