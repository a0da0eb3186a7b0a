#include "ui/notifier.h"
#include "window_driver.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)

// Every screen must load without QML errors. (Pop-ups following the window is checked with the
// start-up, which feeds the window's lifecycle.)
TEST(QmlSmoke, RootViewLoads)
{
    QQuickStyle::setStyle("Material");
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QStringList errors;
    QObject::connect(&engine, &QQmlApplicationEngine::warnings, [&](const QList<QQmlError> &w) {
        for (const auto &e : w)
            errors << e.toString();
    });
    engine.load(QUrl("qrc:/qt/qml/Corvane/Main.qml"));
    ASSERT_EQ(engine.rootObjects().size(), 1) << errors.join('\n').toStdString();
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    // The pages and their controls come in the background once the window is up.
    ASSERT_TRUE(corvane::fakes::WindowDriver(window).waitForAppPart()) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}
