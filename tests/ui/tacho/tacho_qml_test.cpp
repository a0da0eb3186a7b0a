/*
 * Loads the pairing guide and the Bluetooth card as QML and checks what the driver would see:
 * hints, page turns, the state of the button and where things stand in the window. A test calls
 * start() first, since show() hands the service to QML, and then show() with the QML text to put
 * in the window. The guide's model is read from the item, so that go() can jump to a page. The
 * view slides there, so tests that measure or click by position wait until it stands.
 */
#include "tacho_fixture.h"
#include "i18n/lang.h"
#include "ui/tacho/tachograph_face.h"
#include "ui/theme.h"
#include "window_test_kit.h"

#include <QQmlComponent>
#include <QTest>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// The pairing guide and the Bluetooth card in a real window, driven by clicks.
class TachoPagesQml : public test::TachoScreensFixture, protected test::WindowTestKit {
protected:
    // The body is QML source placed inside an ApplicationWindow of the given size. It can refer to
    // the service as tachoService.
    void show(const char *body, int width = 480, int height = 900)
    {
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        ui::Theme::loadFonts();
        engine.addImportPath("qrc:/qt/qml");
        // Connected before the component is created, so warnings from the first evaluation of its
        // bindings are caught as well.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        // Must be set before create(), as the bindings in the body read it while the items are
        // made.
        engine.rootContext()->setContextProperty("tachoService", service.get());
        QQmlComponent component(&engine);
        // The component is compiled from text in memory; the URL serves as its name in messages
        // and as the base for relative paths.
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Tacho
ApplicationWindow {
    visible: true; width: )") + QByteArray::number(width) + "; height: " + QByteArray::number(height) + "\n" + body + "\n}\n",
                          QUrl("qrc:/tacho_test/Test.qml"));
        // The caller owns what create() returns. If the text does not compile the result is null,
        // and the errors added below make the tests' check for warnings fail.
        root.reset(component.create());
        for (const auto &e : component.errors())
            warnings << e.toString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
    }
    // The window must go while the warnings list still lives: the list is declared last and would
    // be destroyed before root, yet the engine's handler writes to it.
    ~TachoPagesQml() override { root.reset(); }

    // Key `i` of the drawn tachograph `name` reports a tap.
    void tapKey(const QString &name, int i)
    {
        auto *face = qobject_cast<ui::tacho::TachographFace *>(find(name));
        ASSERT_TRUE(face);
        // Sends the signal directly, without the mouse, so this tests only what the guide does
        // with a tap and not whether the key can be hit.
        emit face->keyTapped(ui::tacho::TachographFace::keyNames()[i]);
    }

    // Declared before root, so it outlives the objects created in it.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QStringList warnings;
};

TEST_F(TachoPagesQml, GuideCountsTheArrowTapsOfItsDrawnTachograph)
{
    start(true);
    show(R"(TachoGuide { objectName: "guide"; anchors.fill: parent; service: tachoService })");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    auto *guide = qvariant_cast<QObject *>(find("guide")->property("model"));
    ASSERT_TRUE(guide);
    // The test knows the model only as a QObject, so the call goes through its meta-object.
    QMetaObject::invokeMethod(guide, "go", Q_ARG(int, 2));
    settle();
    EXPECT_EQ(text("hint2"), "Стрелката: 4 пъти още");
    // Key 2 is the down arrow. Four taps use up the count, and the hint moves on to OK.
    for (int i = 0; i < 4; ++i)
        tapKey("tachograph2", 2);
    settle();
    EXPECT_EQ(text("hint2"), "Сега OK");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(TachoPagesQml, GuideTurnsItsPagesAndTakesTapsOnTheDrawnKeysByClicks)
{
    start(true);
    show(R"(TachoGuide { objectName: "guide"; anchors.fill: parent; service: tachoService })");
    auto *guide = qvariant_cast<QObject *>(find("guide")->property("model"));
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->property("page").toInt(), 0); // opens on the first step
    // Two turns lead from page 0 to page 2, the step that counts the arrow presses.
    click("guideNext");
    click("guideNext");
    ASSERT_TRUE(runUntil([&] { return guide->property("page").toInt() == 2; }));
    settle();
    auto *face = qobject_cast<ui::tacho::TachographFace *>(find("tachograph2"));
    ASSERT_TRUE(face);
    // The view slides to the page: tap once it stands (the page's left margin is 16).
    ASSERT_TRUE(settledUntil([&] { return std::abs(face->mapToScene(QPointF(0, 0)).x() - 16) < 0.5; }));
    // The key's rectangle is in the drawing's own coordinates, so its centre is mapped to the
    // window before each real click.
    const auto tapDown = [&] {
        const QPointF at = face->mapToScene(face->keyRect(2).center());
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    };
    tapDown();
    // One of the four presses is done, so three are left; the loop below makes those.
    EXPECT_EQ(text("hint2"), "Стрелката: 3 пъти още");
    for (int i = 0; i < 3; ++i)
        tapDown();
    EXPECT_EQ(text("hint2"), "Сега OK");
    click("guideBack");
    ASSERT_TRUE(runUntil([&] { return guide->property("page").toInt() == 1; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The first visible text item under `item` that shows exactly `text`.
QQuickItem *textItem(QQuickItem *item, const QString &text)
{
    // A hidden item ends its branch, so texts on hidden pages are not found.
    if (!item->isVisible())
        return nullptr;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = textItem(child, text))
            return found;
    return nullptr;
}

// Six steps in two languages and two sizes make 24 layouts. In each the number must be whole,
// clear of the drawing and inside the window.
TEST_F(TachoPagesQml, EveryGuideStepShowsItsNumberWholeBesideTheDrawingInBothLanguagesAndSizes)
{
    start(true);
    for (const QString &lang : {Lang::kBulgarian, Lang::kEnglish}) {
        // The language is changed before the guide is made, so its first layout already has the
        // texts of that language.
        test::run(Lang::instance().set(lang));
        for (const QSize size : {QSize(1280, 800), QSize(400, 800)}) {
            // Made afresh in the language and size, as a page pushed in the app is.
            root.reset();
            show(R"(TachoGuide { objectName: "guide"; anchors.fill: parent; service: tachoService })", size.width(),
                 size.height());
            auto *guide = qvariant_cast<QObject *>(find("guide")->property("model"));
            ASSERT_TRUE(guide);
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(QStringLiteral("%1 %2 px, step %3").arg(lang).arg(size.width()).arg(i + 1).toStdString());
                QMetaObject::invokeMethod(guide, "go", Q_ARG(int, i));
                const QString faceName = QStringLiteral("tachograph%1").arg(i);
                // The drawing is looked up again at each try, as it may not exist until the view
                // comes near its page.
                ASSERT_TRUE(settledUntil([&] {
                    QQuickItem *face = find(faceName);
                    return face && std::abs(face->mapToScene(QPointF(0, 0)).x() - 16) < 0.5;
                }));
                QQuickItem *face = find(faceName);
                // The search starts at the drawing's parent, so the same digit on another page
                // cannot match. Steps count from 0 and their numbers from 1: step 0 shows "1".
                QQuickItem *number = textItem(face->parentItem(), QString::number(i + 1));
                ASSERT_NE(number, nullptr) << "no number";
                QQuickItem *badge = number->parentItem();
                // Both rectangles are taken in window coordinates; compared in their own they
                // would both start at 0, 0.
                const QRectF badgeRect = badge->mapRectToScene(QRectF(0, 0, badge->width(), badge->height()));
                const QRectF faceRect = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
                EXPECT_GE(badge->width(), 24) << "the badge is squeezed";
                EXPECT_GE(badge->height(), 24);
                // The badge can keep its size while the text in it is squeezed, so the width of
                // the painted number is checked too.
                EXPECT_GE(number->property("contentWidth").toReal(), 4);
                EXPECT_FALSE(badgeRect.intersects(faceRect)) << "the number lies on the drawing";
                EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size)).contains(badgeRect)) << "outside the window";
            }
        }
    }
    // The language outlives this test, and others here expect Bulgarian texts.
    test::run(Lang::instance().set(Lang::kBulgarian));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The page dots stand centred over the column the steps and the done page are laid out in, also
// where a wide window leaves that column at the left.
TEST_F(TachoPagesQml, ThePageDotsStandCentredOverTheGuidesColumn)
{
    start(true);
    // Each size gets a new window; the old one is destroyed first, so find() cannot meet its
    // items.
    for (const QSize size : {QSize(1280, 800), QSize(400, 800), QSize(800, 480)}) {
        root.reset();
        show(R"(TachoGuide { objectName: "guide"; anchors.fill: parent; service: tachoService })", size.width(),
             size.height());
        auto *guide = qvariant_cast<QObject *>(find("guide")->property("model"));
        ASSERT_TRUE(guide);
        // A step's column holds its drawing; the done page's column its title.
        for (const auto &[page, inColumn] : {std::pair{0, "tachograph0"}, std::pair{3, "tachograph3"},
                                            std::pair{6, "doneTitle"}}) {
            SCOPED_TRACE(QStringLiteral("%1 px, page %2").arg(size.width()).arg(page).toStdString());
            QMetaObject::invokeMethod(guide, "go", Q_ARG(int, page));
            // Centres are compared in window coordinates, since the dots and the column have
            // different parents.
            const auto centreX = [](QQuickItem *item) {
                return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center().x();
            };
            // Once the view stands on the page and the current dot has grown.
            ASSERT_TRUE(settledUntil([&] {
                QQuickItem *item = find(QString::fromLatin1(inColumn));
                QQuickItem *current = find(QStringLiteral("dot%1").arg(page));
                // The left margin of 16 shows that the page stands, and 22 is the full width of
                // the current dot. Measured earlier, the row of dots could still be changing its
                // width and so its centre.
                return item && current && std::abs(item->parentItem()->mapToScene(QPointF(0, 0)).x() - 16) < 0.5 &&
                       current->width() == 22;
            }));
            QQuickItem *column = find(QString::fromLatin1(inColumn))->parentItem();
            // One pixel of difference is allowed, for rounding in the layout.
            EXPECT_NEAR(centreX(find("dots")), centreX(column), 1.0);
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(TachoPagesQml, TheBluetoothCardFixesWithItsButton)
{
    // The adapter is off and cannot be turned on, so the fix has to end at the settings page.
    central.setAdapterState(BleAdapterState::poweredOff);
    central.turnOnWorks = false;
    start(true);
    show(R"(BleIssueCard { width: 440; service: tachoService })");
    EXPECT_EQ(text("bleIssueTitle"), "Bluetooth е изключен");
    click("bleIssueFix");
    // The button is disabled while the fix runs, so it cannot be pressed twice.
    EXPECT_FALSE(enabled("bleIssueFix"));
    ASSERT_TRUE(runUntil([&] { return !channel.calls.isEmpty(); }));
    settle();
    // The adapter is still off, so the card stays and its button can be used again.
    EXPECT_TRUE(enabled("bleIssueFix"));
    EXPECT_EQ(channel.calls, QStringList{"bluetoothSettings"});
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
