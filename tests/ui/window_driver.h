#pragma once

#include "fake_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::test {

// Drives a shown QML window as the driver would: finds visible items by object name (in the pages
// and in the overlay with its pop-ups and sheets), clicks them and saves pictures.
class WindowDriver {
public:
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QStringList warnings; // what the engine warned of

    // Shows the app's root window at that size.
    void load(int width = 1280, int height = 800)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath("qrc:/qt/qml");
        QObject::connect(engine.get(), &QQmlApplicationEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        engine->load(QUrl("qrc:/qt/qml/Corvane/Main.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1) << warnings.join('\n').toStdString();
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        window->resize(width, height);
        window->show();
        settle();
    }

    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            if (window)
                QQuickTest::qWaitForPolish(window);
        }
    }
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    // Pop-ups live in the window's overlay, a sibling of the content item.
    QQuickItem *find(const QString &name) const
    {
        QQuickItem *content = window->contentItem();
        return findIn(content->parentItem() ? content->parentItem() : content, name);
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        if (auto *input = item->property("input").value<QQuickItem *>())
            item = input;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        return fakes::FakeServer::waitUntil([&] {
            settle();
            return condition();
        });
    }
    // With CORVANE_SHOTS set, saves the window as <dir>/<name>.png.
    void shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("CORVANE_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400); // only when pictures are asked for: lets pop-ups and sheets finish opening
        settle();
        window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace corvane::test
