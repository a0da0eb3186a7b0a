/*
 * Loads the real Main.qml over a test session and lets UI tests act on it by object name. A test
 * calls load() first, then click(), type() and enter(), which send input events to the window and
 * settle it afterwards; the lookups find only visible items. Session, language and navigator are
 * process-wide state, so the constructor sets up the first two and the destructor puts things back
 * for the next test.
 */
#pragma once

#include "session_test_kit.h"

#include "i18n/lang.h"
#include "ui/navigator.h"
#include "ui/root_view.h"
#include "ui/theme.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace corvane::test {

// The app's root window over a session on the fake server, driven by real clicks and keys.
class ScreenFixture : public SessionFixture {
protected:
    ScreenFixture()
    {
        Lang::instance().set(Lang::kBulgarian);
        RootView::setAppSession(session.get());
        // A function-local static runs this once per process, before the first engine loads any
        // controls; the comma expression only supplies a value to initialise it with.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
    }
    ~ScreenFixture() override
    {
        ui::Navigator::instance().popToFirst();
        settle();
        // Destroys the window while the session and the warnings list, which the engine's handler
        // writes to, still exist. The settle() above needs the window, so it has to come first.
        engine.reset();
        RootView::setAppSession(nullptr);
        Lang::instance().set(Lang::kBulgarian);
    }

    // A failed ASSERT leaves only this function, and the calling test carries on.
    void load(int width = 1280, int height = 800)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath("qrc:/qt/qml");
        // Connected before load() so that errors from loading the root reach the failure message
        // below.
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
        // Handling events can request a new polish and polishing can post new events, so a few
        // rounds are made. This does not wait for server replies; waitFor() does.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            if (window)
                QQuickTest::qWaitForPolish(window);
        }
    }
    // Depth-first over visual children, so the first match wins when names repeat. A hidden item
    // cuts off its whole subtree, which keeps tests from touching what a user cannot see.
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
    QQuickItem *find(const QString &name) const
    {
        if (QQuickItem *item = findIn(window->contentItem(), name))
            return item;
        return findIn(QQuickWindowPrivateOverlay(), name);
    }
    QQuickItem *QQuickWindowPrivateOverlay() const
    {
        // Pop-ups live in the window's overlay, a sibling of the content item.
        return window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // A control may expose an inner item as "input", and the click then goes to that item's
        // centre. Without the property the cast gives null and the control itself is clicked.
        if (auto *input = item->property("input").value<QQuickItem *>())
            item = input;
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    void type(const QString &field, const QString &text)
    {
        // The click gives the field focus, since the keys go to the window and not to an item.
        // Existing text is not cleared.
        click(field);
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        settle();
    }
    void enter()
    {
        QTest::keyClick(window, Qt::Key_Return);
        settle();
    }
    QString fieldText(const QString &name) const
    {
        QQuickItem *item = find(name);
        // The marker tells a missing or hidden field from one whose text is empty.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    QString fieldError(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("error").toString() : QStringLiteral("<none>");
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        return fakes::FakeServer::waitUntil([&] {
            // Settles on every poll so that the condition sees the screen after pending events are
            // handled.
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
        QTest::qWait(400); // only when pictures are asked for: lets pop-ups finish opening
        settle();
        window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // Owns the root objects, so window is valid only as long as this engine.
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QStringList warnings;
};

} // namespace corvane::test
