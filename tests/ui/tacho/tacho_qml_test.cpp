#include "tacho_fixture.h"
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
    void show(const char *body)
    {
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        ui::Theme::loadFonts();
        engine.addImportPath("qrc:/qt/qml");
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        engine.rootContext()->setContextProperty("tachoService", service.get());
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Tacho
ApplicationWindow {
    width: 480; height: 900; visible: true
)") + body + "\n}\n",
                          QUrl("qrc:/tacho_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            warnings << e.toString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
    }
    ~TachoPagesQml() override { root.reset(); }

    // Key `i` of the drawn tachograph `name` reports a tap.
    void tapKey(const QString &name, int i)
    {
        auto *face = qobject_cast<ui::tacho::TachographFace *>(find(name));
        ASSERT_TRUE(face);
        emit face->keyTapped(ui::tacho::TachographFace::keyNames()[i]);
    }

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
    QMetaObject::invokeMethod(guide, "go", Q_ARG(int, 2));
    settle();
    EXPECT_EQ(text("hint2"), "Стрелката: 4 пъти още");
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
    click("guideNext");
    click("guideNext");
    ASSERT_TRUE(runUntil([&] { return guide->property("page").toInt() == 2; }));
    settle();
    auto *face = qobject_cast<ui::tacho::TachographFace *>(find("tachograph2"));
    ASSERT_TRUE(face);
    // The view slides to the page: tap once it stands (the page's left margin is 16).
    ASSERT_TRUE(settledUntil([&] { return std::abs(face->mapToScene(QPointF(0, 0)).x() - 16) < 0.5; }));
    const auto tapDown = [&] {
        const QPointF at = face->mapToScene(face->keyRect(2).center());
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    };
    tapDown();
    EXPECT_EQ(text("hint2"), "Стрелката: 3 пъти още");
    for (int i = 0; i < 3; ++i)
        tapDown();
    EXPECT_EQ(text("hint2"), "Сега OK");
    click("guideBack");
    ASSERT_TRUE(runUntil([&] { return guide->property("page").toInt() == 1; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(TachoPagesQml, TheBluetoothCardFixesWithItsButton)
{
    central.setAdapterState(BleAdapterState::poweredOff);
    central.turnOnWorks = false;
    start(true);
    show(R"(BleIssueCard { width: 440; service: tachoService })");
    EXPECT_EQ(text("bleIssueTitle"), "Bluetooth е изключен");
    click("bleIssueFix");
    EXPECT_FALSE(enabled("bleIssueFix"));
    ASSERT_TRUE(runUntil([&] { return !channel.calls.isEmpty(); }));
    settle();
    EXPECT_TRUE(enabled("bleIssueFix"));
    EXPECT_EQ(channel.calls, QStringList{"bluetoothSettings"});
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
