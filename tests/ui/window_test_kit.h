#pragma once

#include "window_driver.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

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
    void settle() const { ui.settle(); }
    QQuickItem *find(const QString &name) const { return ui.find(name); }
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

    fakes::WindowDriver ui;
    QQuickWindow *window = nullptr;
};

} // namespace corvane::test
