#pragma once

#include "navigation_fixture.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/root_view.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace corvane::test {

// The navigation screen in a 1280×800 window of its own, embedded as in the home shell, on the
// fixture's ready session, opened for the destination at Beeford with the vehicle at Ayton; waits
// until routes are offered.
class NavigationScreenWindow : public NavigationFixture, protected WindowTestKit {
protected:
    NavigationScreenWindow()
    {
        Lang::instance().set(Lang::kBulgarian);
        startReady();
        RootView::setAppSession(session.get());
    }
    ~NavigationScreenWindow() override
    {
        root.reset();
        RootView::setAppSession(nullptr);
    }

    void openScreen()
    {
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane.Navigation
ApplicationWindow {
    width: 1280; height: 800; visible: true
    NavigationScreen { anchors.fill: parent; embedded: true }
}
)", QUrl("qrc:/nav_screen_test.qml"), warnings);
        fix(router.ayton(), 0, std::nullopt);
        QQuickItem *screen = find("navScreen");
        EXPECT_NE(screen, nullptr) << warnings.join('\n').toStdString();
        if (!screen)
            return;
        screen->setProperty("stop", QVariant::fromValue(destination()));
        model = qobject_cast<ui::NavigationScreenModel *>(screen->property("model").value<QObject *>());
        EXPECT_TRUE(settledUntil([this] { return model->controller() && model->controller()->state().choices; }))
            << "no routes offered";
    }

    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
    ui::NavigationScreenModel *model = nullptr;
};

} // namespace corvane::test
