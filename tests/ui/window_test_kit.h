#pragma once

#include "closed_items_release.h"
#include "ui/local_only_access.h"
#include "ui/theme.h"
#include "window_driver.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace corvane::test {

// Click-test helpers for fixtures that show a real window: the shared window driver, where an item
// that is not there is a test failure naming it. Set `window` once the window is shown.
class WindowTestKit {
protected:
    void showWindow(QQuickWindow *shown)
    {
        window = shown;
        ui.setWindow(shown);
        if (window) {
            window->show();
            settle();
        }
    }
    // Makes the window that `qml` describes, in the Material style with the app's fonts and QML
    // modules, and shows it; the engine's warnings and the load errors go to `warnings`.
    std::unique_ptr<QObject> openWindow(QQmlEngine &engine, const QByteArray &qml, const QUrl &url, QStringList &warnings)
    {
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        ui::Theme::loadFonts();
        ui::keepLocal(engine);
        engine.addImportPath("qrc:/qt/qml");
        QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData(qml, url);
        std::unique_ptr<QObject> root(component.create());
        for (const auto &e : component.errors())
            warnings << e.toString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
        return root;
    }
    // Starts the whole app (Main.qml) in a fresh `engine` and shows its window at the given size;
    // the engine's warnings go to `warnings`.
    void openApp(std::unique_ptr<QQmlApplicationEngine> &engine, QStringList &warnings, int width, int height)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        ui::keepLocal(*engine);
        engine->addImportPath("qrc:/qt/qml");
        QObject::connect(engine.get(), &QQmlApplicationEngine::warnings, [&warnings](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        engine->load(QUrl("qrc:/qt/qml/Corvane/Main.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1) << warnings.join('\n').toStdString();
        auto *shown = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        ASSERT_NE(shown, nullptr);
        shown->resize(width, height);
        showWindow(shown);
        ASSERT_TRUE(ui.waitForAppPart());
    }
    void settle() const { ui.settle(); }
    QQuickItem *find(const QString &name) const { return ui.find(name); }
    // The first visible item named `name` inside the item named `parent`, or null.
    QQuickItem *in(const QString &parent, const QString &name) const
    {
        QQuickItem *p = find(parent);
        return p ? visibleIn(p, name) : nullptr;
    }
    static QQuickItem *visibleIn(QQuickItem *item, const QString &name)
    {
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = visibleIn(child, name))
                return found;
        return nullptr;
    }
    QString text(const QString &name) const { return ui.text(name); }
    bool enabled(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isEnabled();
    }
    void click(const QString &name, double fx = 0.5) const
    {
        EXPECT_TRUE(ui.click(name, fx)) << "no item " << name.toStdString();
    }
    void click(QQuickItem *item, double fx = 0.5) const { EXPECT_TRUE(ui.click(item, fx)) << "no item"; }
    void type(const QString &field, const QString &text) const
    {
        EXPECT_TRUE(ui.type(field, text)) << "no field " << field.toStdString();
    }
    void key(Qt::Key key) const { ui.key(key); }
    // Settles until the condition holds; false after the driver's time limit.
    bool settledUntil(const std::function<bool()> &condition) const { return ui.waitFor(condition); }

    // What a walk with Tab through the window met: the focused items that lay outside a scrolling
    // area holding them (name, class and place), and how far those areas were scrolled at most, so
    // that a walk that never left the first screen shows.
    struct TabWalk {
        QStringList outOfView;
        qreal furthest = 0;
    };
    TabWalk tabThrough(int tabs) const
    {
        TabWalk walk;
        for (int i = 0; i < tabs; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            settle();
            QQuickItem *item = window->activeFocusItem();
            for (QQuickItem *area = item ? item->parentItem() : nullptr; area; area = area->parentItem()) {
                if (!area->inherits("QQuickFlickable"))
                    continue;
                walk.furthest = std::max(walk.furthest, area->property("contentY").toReal() - area->property("originY").toReal());
                const QRectF shown = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
                if (shown.top() < -0.5 || shown.bottom() > area->height() + 0.5)
                    walk.outOfView << QStringLiteral("%1 %2 at %3..%4 of %5").arg(item->metaObject()->className(),
                        item->objectName()).arg(shown.top()).arg(shown.bottom()).arg(area->height());
            }
        }
        return walk;
    }

    fakes::WindowDriver ui;
    QQuickWindow *window = nullptr;
};

} // namespace corvane::test
