#include "fake_server.h"
#include "window_driver.h"
#include "../../tools/screens/page_checks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// How many colours a picture shows; a page that rendered nothing shows one or two.
int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The tool's run offscreen, to its end: its exit code and everything it printed.
struct ToolRun {
    int exitCode = -1;
    QString console;
};

ToolRun runTool(const QStringList &arguments, const QProcessEnvironment &extra = {})
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(extra);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SCREENS_BINARY), arguments);
    ToolRun run;
    if (!tool.waitForStarted(60'000) || !tool.waitForFinished(240'000))
        return run;
    run.exitCode = tool.exitCode();
    run.console = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    return run;
}

TEST(ScreensTool, WritesAPictureOfEveryPageInEveryLanguageAndSize)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ToolRun run = runTool({QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("login,pin"),
                                 QStringLiteral("--langs"), QStringLiteral("bg,en"), QStringLiteral("--schemes"),
                                 QStringLiteral("dark"), QStringLiteral("--sizes"), QStringLiteral("wide,narrow"),
                                 QStringLiteral("--pause"), QStringLiteral("150")});
    const QString &console = run.console;
    EXPECT_EQ(run.exitCode, 0) << console.toStdString();

    QDir dir(out.path());
    EXPECT_EQ(dir.entryList({QStringLiteral("*.png")}).size(), 8) << console.toStdString();
    for (const char *page : {"login", "pin"}) {
        for (const auto &[size, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 400}}) {
            QImage pictures[2];
            for (int i = 0; i < 2; ++i) {
                const QString file = QStringLiteral("%1-%2-dark-%3.png")
                                         .arg(QLatin1String(page), QLatin1String(i == 0 ? "bg" : "en"),
                                              QLatin1String(size));
                SCOPED_TRACE(file.toStdString());
                pictures[i] = QImage(dir.filePath(file));
                ASSERT_FALSE(pictures[i].isNull());
                EXPECT_EQ(pictures[i].width(), width);
                EXPECT_GT(colours(pictures[i]), 8);
            }
            // The texts follow the language.
            EXPECT_NE(pictures[0], pictures[1]) << page << " " << size;
        }
    }
}

TEST(ScreensTool, PicturesTheNewTaskPopUpSheetsAndDialogsWithNoFindings)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // No notification service answers here: the new task's notice must still show, in the app.
    QProcessEnvironment noBus;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/corvane-no-bus"));
    const QStringList pages{"home-popup", "starting", "release-dialog", "parking-details-thin", "parking-report",
                            "parking-where", "tacho-guide-6"};
    const ToolRun run = runTool({QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), pages.join(QLatin1Char(',')),
                                 QStringLiteral("--langs"), QStringLiteral("en"), QStringLiteral("--schemes"),
                                 QStringLiteral("dark"), QStringLiteral("--sizes"), QStringLiteral("narrow"),
                                 QStringLiteral("--pause"), QStringLiteral("150")},
                                noBus);
    const QString &console = run.console;
    EXPECT_EQ(run.exitCode, 0) << console.toStdString();
    for (const QString &page : pages)
        EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(page + QStringLiteral("-en-dark-narrow.png"))))
            << page.toStdString() << "\n" << console.toStdString();
}

// The map style page's previews are tiles of the demo server's styles and one of an unreachable
// server: the page reaches its state only when the demo's pictures have loaded and the other failed.
TEST(ScreensTool, TheMapStylePageShowsTheLoadedPreviewsAndTheFailedOne)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ToolRun run = runTool({QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("map-style"),
                                 QStringLiteral("--langs"), QStringLiteral("en"), QStringLiteral("--schemes"),
                                 QStringLiteral("dark"), QStringLiteral("--sizes"), QStringLiteral("narrow")});
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(QStringLiteral("map-style-en-dark-narrow.png"))))
        << run.console.toStdString();
}

// The where-were-you sheet of one picture still fades out when the next page opens: the next
// page's first click must reach the page, not the sheet's shade.
TEST(ScreensTool, APageOpenedAfterASheetTakesItsClicks)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ToolRun run = runTool({QStringLiteral("--out"), out.path(), QStringLiteral("--pages"),
                                 QStringLiteral("ban-route-sheet,parking-where"), QStringLiteral("--langs"),
                                 QStringLiteral("en"), QStringLiteral("--schemes"), QStringLiteral("light"),
                                 QStringLiteral("--sizes"), QStringLiteral("narrow,short"), QStringLiteral("--no-checks")});
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(QStringLiteral("ban-route-sheet-en-light-short.png"))))
        << run.console.toStdString();
}

// Whether the picture's edge at `side` ("top" or "left") is a black strip `width` px wide in front
// of a page that is not black there.
bool blackStrip(const QImage &image, const char *side, int width)
{
    const bool top = QByteArray(side) == "top";
    const int length = top ? image.width() : image.height();
    const auto at = [&](int along, int across) { return QColor(top ? image.pixel(along, across) : image.pixel(across, along)); };
    for (int across = 0; across < width; ++across)
        for (int along = 0; along < length; ++along)
            if (at(along, across).lightness() > 8)
                return false;
    for (int along = 0; along < length; ++along)
        if (at(along, width + 1).lightness() > 8)
            return true;
    return false;
}

// Burn-in protection moves the app's picture by a few pixels every two minutes: the pictures taken
// later still show the window's content where the app draws it, with no black strip at the edges.
TEST(ScreensTool, PicturesTakenMinutesIntoTheRunShowTheWindowsContentOnly)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ToolRun run = runTool({QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("login,pin,login"),
                                 QStringLiteral("--langs"), QStringLiteral("bg,en"), QStringLiteral("--schemes"),
                                 QStringLiteral("light"), QStringLiteral("--sizes"), QStringLiteral("wide,narrow,short"),
                                 QStringLiteral("--pause"), QStringLiteral("8000"), QStringLiteral("--no-checks")});
    ASSERT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QStringList files = QDir(out.path()).entryList({QStringLiteral("*.png")});
    ASSERT_EQ(files.size(), 12);
    for (const QString &file : files) {
        const QImage picture(QDir(out.path()).filePath(file));
        ASSERT_FALSE(picture.isNull()) << file.toStdString();
        EXPECT_FALSE(blackStrip(picture, "top", 2)) << file.toStdString();
        EXPECT_FALSE(blackStrip(picture, "left", 2)) << file.toStdString();
    }
}

TEST(ScreensTool, RefusesAnUnknownPage)
{
    QTemporaryDir out;
    QProcess tool;
    tool.start(QStringLiteral(SCREENS_BINARY),
               {QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("nowhere")});
    ASSERT_TRUE(tool.waitForFinished(60'000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(QDir(out.path()).entryList({QStringLiteral("*.png")}).isEmpty());
}

// A window made from `body` (QML items inside a 400x300 white window), drawn and checked.
class PageChecks : public ::testing::Test {
protected:
    std::vector<screens::Finding> check(const QByteArray &body, screens::CheckOptions options = {},
                                        const QByteArray &controls = "import QtQuick.Controls.Basic\n")
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n" + controls + "Window { width: 400; height: 300; visible: true; "
                          "color: \"white\"\n" + body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/checks/Page.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        if (!window)
            return {};
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60000));
        QQuickTest::qWaitForPolish(window.get());
        return screens::checkPage(window.get(), options);
    }
    static QStringList kinds(const std::vector<screens::Finding> &findings)
    {
        QStringList out;
        for (const auto &f : findings)
            out << screens::toString(f.kind) + QLatin1Char(' ') + f.item;
        return out;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(PageChecks, ATidyPageHasNoFindings)
{
    screens::CheckOptions english;
    english.english = true;
    english.serverWords = screens::wordsOf(QStringLiteral("Доставка до Русе"));
    EXPECT_EQ(kinds(check(R"qml(
        Column {
            Text { text: "Truck"; font.pixelSize: 20 }
            Text { width: 60; text: "A long line that ends in dots"; elide: Text.ElideRight }
            Text { width: 120; text: "Доставка до Русе"; wrapMode: Text.Wrap }
            Rectangle { width: 200; height: 30; color: "#202020"
                Text { anchors.centerIn: parent; text: "Under"; color: "white" } }
            Button { text: "Start"; palette.button: "#FFD21F"; palette.buttonText: "black" }
        }
        Flickable { x: 220; y: 200; width: 100; height: 40; contentHeight: 200; clip: true
            Rectangle { width: 100; height: 200; clip: true; color: "white"
                Text { y: 30; text: "Half in view" } } }
        Text { x: 10; y: 270; text: "Explained" }
        ToolTip { visible: true; x: 0; y: 265; text: "A tip over the text it explains" }
        Text { x: 210; y: 10; text: "hidden" }
        Rectangle { x: 200; y: 0; width: 150; height: 40; color: "black"; Text { text: "Covers"; color: "white" } }
        Item { x: 220; y: 60; width: 150; height: 30; clip: true
            Text { x: -12; width: 160; leftPadding: 16; text: "Padded" } }
        component MapView: Item { clip: true }
        MapView { x: 0; y: 100; width: 100; height: 50
            Text { x: 85; y: 10; text: "Pin at the edge" } }
    )qml", english)),
              QStringList());
}

TEST_F(PageChecks, TextsOnTopOfEachOther)
{
    const auto found = check(R"qml(
        Text { objectName: "first"; x: 10; y: 10; text: "Driving time left" }
        Text { objectName: "second"; x: 40; y: 14; text: "Break due" }
    )qml");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, screens::Finding::Kind::overlap);
    EXPECT_EQ(found[0].item, "second \"Break due\"");
    EXPECT_EQ(found[0].reason, "overlaps first \"Driving time left\"");
}

TEST_F(PageChecks, TextCutShortWithoutEliding)
{
    const auto found = check(R"qml(
        Item { objectName: "box"; width: 60; height: 30; clip: true
            Text { objectName: "clipped"; text: "Driving time left" } }
        Text { objectName: "lines"; y: 50; width: 80; text: "one two three four five six"; wrapMode: Text.Wrap;
               maximumLineCount: 1 }
        Text { objectName: "offside"; x: 350; y: 100; text: "Beyond the edge" }
    )qml");
    EXPECT_EQ(kinds(found), (QStringList{"cut box > clipped \"Driving time left\"", "cut lines \"one two three four five six\"",
                                         "cut offside \"Beyond the edge\""}));
}

TEST_F(PageChecks, CyrillicInAnEnglishPageOutsideServerData)
{
    screens::CheckOptions options;
    options.english = true;
    options.serverWords = screens::wordsOf(QStringLiteral("Водач Петров"));
    const auto found = check(R"qml(
        Column {
            Text { objectName: "title"; text: "КАМИОН" }
            Text { objectName: "name"; text: "Driver: Петров" }
            Text { objectName: "mixed"; text: "Водач 1" }
        }
    )qml", options);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, screens::Finding::Kind::cyrillic);
    EXPECT_EQ(found[0].item, "title \"КАМИОН\"");
    EXPECT_EQ(found[0].reason, "Bulgarian in an English page: камион");
    options.english = false;
    EXPECT_TRUE(check("Text { text: \"КАМИОН\" }", options).empty()) << "a Bulgarian page may";
}

TEST_F(PageChecks, ButtonTextWithTooLittleContrast)
{
    const auto found = check(R"qml(
        Column {
            Button { objectName: "go"; text: "GO (10)"; contentItem: Text { text: "GO (10)"; color: "white" }
                     background: Rectangle { color: "#FFD21F" } }
            Button { objectName: "ok"; text: "OK"; contentItem: Text { text: "OK"; color: "#1F1B00" }
                     background: Rectangle { color: "#FFD21F" } }
            Button { objectName: "flat"; text: "Later"; flat: true; contentItem: Text { text: "Later"; color: "#BBBBBB" }
                     background: Item {} }
            Button { objectName: "off"; enabled: false; contentItem: Text { text: "Off"; color: "#EEEEEE" } }
            Button { objectName: "painted"; contentItem: Text { text: "10"; color: "white" }
                     background: Canvas { onPaint: { const c = getContext("2d"); c.fillStyle = "#202020"; c.fillRect(0, 0, width, height) } } }
        }
    )qml");
    ASSERT_EQ(found.size(), 2u) << kinds(found).join("; ").toStdString();
    EXPECT_EQ(found[0].item, "go \"GO (10)\"");
    EXPECT_EQ(found[0].reason, "contrast 1.4:1 (#ffffff on #ffd21f), below 4.5:1");
    EXPECT_EQ(found[1].item, "flat \"Later\"") << "a flat button is read against the page under it";
    // A label on a painted background is left to the person looking at the picture.
}

// A label of which only a sliver shows at the edge of its list (a row scrolled almost out of
// sight) has nothing to read, so no contrast to judge; the same label in full view is judged.
TEST_F(PageChecks, ASliverOfALabelAtTheEdgeOfItsListIsNotJudged)
{
    const auto found = check(R"qml(
        Rectangle { width: 400; height: 300; color: "black" }
        Flickable { objectName: "days"; width: 400; height: 300; contentHeight: 900; clip: true
            Button { objectName: "whole"; y: 100; background: Item {}
                     contentItem: Text { text: "Mon"; color: "#4C463A"; font.pixelSize: 20 } }
            Button { objectName: "sliver"; y: 292; background: Item {}
                     contentItem: Text { text: "Tue"; color: "#4C463A"; font.pixelSize: 20 } } }
    )qml");
    EXPECT_EQ(kinds(found), QStringList{"contrast days > whole \"Mon\""});
}

// A row set back on purpose is a button drawn faint as a whole: its labels are judged at full
// strength, so a label that reads then passes, one that does not is still found, and a mark that
// covers its icon still covers it. A button that only lies in a faint card is judged as drawn, and
// so is a faint button's background under the label of another button (one fading out).
TEST_F(PageChecks, AButtonDrawnFaintAsAWholeIsJudgedAtFullStrength)
{
    const auto found = check(R"qml(
        Column {
            Button { objectName: "setBack"; opacity: 0.55; contentItem: Text { text: "Past the limit"; color: "#5F5F5F" }
                     background: Rectangle { color: "white" } }
            Button { objectName: "faint"; opacity: 0.55; contentItem: Text { text: "Autohof"; color: "#BBBBBB" }
                     background: Rectangle { color: "white" } }
            Button { objectName: "marked"; opacity: 0.55; width: 60; height: 60; background: Rectangle { color: "white" }
                     contentItem: Item {
                         Text { text: "P"; color: "#1565C0"; font.pixelSize: 30 }
                         Rectangle { x: 8; width: 30; height: 60; color: "#2E7D32"
                             Text { text: "F"; color: "white"; font.pixelSize: 30 } } } }
            Rectangle { objectName: "card"; width: 200; height: 40; opacity: 0.55
                Button { objectName: "inCard"; contentItem: Text { text: "Open"; color: "#5F5F5F" }
                         background: Rectangle { color: "white" } } }
        }
        Button { objectName: "fadingOut"; x: 250; y: 250; width: 140; height: 40; opacity: 0.05
                 background: Rectangle { color: "black" } contentItem: Item {} }
        Button { objectName: "under"; x: 250; y: 250; contentItem: Text { text: "Read"; color: "#5F5F5F" }
                 background: Item {} }
    )qml");
    EXPECT_EQ(kinds(found).join("; ").toStdString(), "contrast faint \"Autohof\"; contrast card > inCard \"Open\"");
}

TEST_F(PageChecks, AHighlightedButtonOfTheAppsStyleWithWhiteOnYellow)
{
    const auto found = check(R"qml(
        Rectangle { width: 400; height: 300; color: "#15171A"
            Button { objectName: "status"; x: 20; y: 20; text: "Done"; highlighted: true
                     Material.theme: Material.Dark; Material.accent: "#FFD21F" } }
    )qml", {}, "import QtQuick.Controls.Material\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, screens::Finding::Kind::contrast);
    EXPECT_TRUE(found[0].item.startsWith("status")) << found[0].item.toStdString();
}

// A marker or label that stands at a map's edge is cut by the map, as a row is by a list: the driver
// moves the map to see it whole. A text cut inside its own marker is still a finding.
TEST_F(PageChecks, AMarkerAtTheMapsEdgeIsNotCutShort)
{
    const auto found = check(R"qml(
        component MapView: Item {}
        MapView { objectName: "map"; width: 200; height: 150; clip: true
            Item { objectName: "edge"; x: 170; y: 20; width: 60; height: 20; Text { text: "Depot" } }
            Item { objectName: "bottom"; x: 20; y: 140; width: 60; height: 20; Text { text: "Gate" } }
            Item { objectName: "boxed"; x: 20; y: 60; width: 24; height: 20; clip: true; Text { text: "Warehouse" } } }
        Item { objectName: "panel"; x: 220; width: 60; height: 40; clip: true; Text { text: "Driving time left" } }
    )qml");
    EXPECT_EQ(kinds(found), (QStringList{"cut map > boxed \"Warehouse\"", "cut panel \"Driving time left\""}));
}

// A list that ends above a bar at the window's bottom, as the settings tab above the tab bar: a
// row under the bar lies inside the window but out of the list's sight, and a click must scroll it
// up into the list before it presses, or it lands on the bar.
TEST_F(PageChecks, TheDriverScrollsARowHiddenUnderABarIntoItsListBeforeClicking)
{
    check(R"qml(
        property int rowClicks: 0
        property int barClicks: 0
        Flickable { objectName: "list"; width: 400; height: 220; contentHeight: 600; clip: true
            Rectangle { objectName: "row"; y: 240; width: 400; height: 40; color: "#EEEEEE"
                TapHandler { onTapped: rowClicks++ } } }
        Rectangle { y: 220; width: 400; height: 80; color: "#202020"
            TapHandler { onTapped: barClicks++ } }
    )qml");
    ASSERT_TRUE(window);
    fakes::WindowDriver driver(window.get());
    ASSERT_TRUE(driver.click(QStringLiteral("row")));
    EXPECT_EQ(window->property("rowClicks").toInt(), 1);
    EXPECT_EQ(window->property("barClicks").toInt(), 0);
    EXPECT_GT(driver.find(QStringLiteral("list"))->property("contentY").toDouble(), 0);
}

// A card that lies over a control, even over a corner of it, hides what the driver would press.
// A control's own parts, a shade one sees through, a sheet or tool tip over the page, and a bar
// over a list's rows (the driver scrolls them out from under it) are drawn over on purpose.
TEST_F(PageChecks, AControlThatAnOpaqueCardCovers)
{
    const auto found = check(R"qml(
        Column { x: 300; y: 10; spacing: 8
            AbstractButton { objectName: "sound"; width: 56; height: 56
                             background: Rectangle { radius: 28; color: "white" } }
            AbstractButton { objectName: "layers"; width: 56; height: 56
                             background: Rectangle { radius: 28; color: "white" } }
            Button { objectName: "menu"; text: "Menu" } }
        Rectangle { objectName: "banCard"; x: 8; y: 90; width: 384; height: 60; color: "white"; radius: 14 }
        Rectangle { objectName: "shade"; x: 290; y: 0; width: 100; height: 300; color: "#80000000" }
        Button { objectName: "free"; x: 10; y: 10; text: "Free" }
        Rectangle { objectName: "faintCard"; x: 0; y: 0; width: 120; height: 40; color: "white"; opacity: 0.5 }
        Flickable { objectName: "rows"; x: 10; y: 180; width: 200; height: 110; contentHeight: 400; clip: true
            Button { objectName: "row"; y: 0; text: "Row" } }
        Rectangle { objectName: "header"; x: 10; y: 180; width: 200; height: 20; color: "#EEEEEE" }
        Button { objectName: "underSheet"; x: 250; y: 250; text: "Under" }
        Popup { visible: true; x: 240; y: 240; width: 150; height: 50; background: Rectangle { color: "white" } }
        ListView { objectName: "tabRow"; x: 10; y: 150; width: 200; height: 30; orientation: ListView.Horizontal
                   model: 2; delegate: Button { objectName: "tab"; width: 80; height: 30 }
                   highlight: Item { z: 2; Rectangle { y: 28; width: 80; height: 2; color: "blue" } } }
    )qml");
    QStringList covered;
    for (const auto &f : found)
        if (f.kind == screens::Finding::Kind::covered)
            covered << f.item + QStringLiteral(": ") + f.reason;
    EXPECT_EQ(covered, (QStringList{"layers \"\": banCard \"\" covers 56 x 40 px of it",
                                    "menu \"Menu\": banCard \"\" covers 92 x 12 px of it"}))
        << covered.join("\n").toStdString();
}

// A label cut short with an ellipsis where the wide page has room for it: the narrow page, with
// less, shows it whole. A label the narrow page cuts short too, or shows nowhere, is left alone.
TEST_F(PageChecks, ALabelCutShortInTheWideSizeThatTheNarrowSizeShowsWhole)
{
    const auto textsOf = [this](const QByteArray &body) {
        check(body);
        return screens::textsOf(window.get());
    };
    const screens::PageTexts wide = textsOf(R"qml(
        Row { spacing: 8
            Text { objectName: "noBreak"; width: 60; text: "Without a break"; elide: Text.ElideRight }
            Text { objectName: "address"; width: 60; text: "Industrial zone north, gate 4"; elide: Text.ElideRight }
            Text { objectName: "note"; width: 60; text: "Only in the wide page"; elide: Text.ElideRight }
            Text { objectName: "pause"; width: 200; text: "pause 45 min"; elide: Text.ElideRight } }
    )qml");
    const screens::PageTexts narrow = textsOf(R"qml(
        Column {
            Text { width: 120; text: "Without a break"; elide: Text.ElideRight }
            Text { width: 60; text: "Industrial zone north, gate 4"; elide: Text.ElideRight }
            Text { width: 200; text: "pause 45 min"; elide: Text.ElideRight } }
    )qml");
    EXPECT_TRUE(wide.whole.contains("pause 45 min"));
    const auto found = screens::elidedWithRoom(wide, narrow);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, screens::Finding::Kind::elided);
    EXPECT_EQ(found[0].item, "noBreak \"Without a break\"");
    EXPECT_TRUE(screens::elidedWithRoom(narrow, wide).empty());
}

TEST(ContrastRatio, MatchesKnownPairs)
{
    EXPECT_NEAR(screens::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(screens::contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(screens::contrastRatio(QColor("#777777"), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(screens::contrastRatio(QColor("#FFD21F"), Qt::white), 1.45, 0.01);
}

} // namespace
} // namespace corvane::test
