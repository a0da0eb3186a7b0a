/*
 * Exercises a stack of pages that is read back as a list model, with row 0 for the first page and
 * the last row for the top one. Pages are told apart by the ids that setRoot and push return, and
 * the tests compare those ids with the rows. Open overlays are counted apart from the pages, and
 * the first page is in front only when neither a page nor an overlay covers it.
 */
#include "ui/navigator.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace corvane::ui;

namespace {

QList<int> pageIds(const Navigator &nav)
{
    QList<int> ids;
    for (int row = 0; row < nav.rowCount(); ++row)
        ids << nav.data(nav.index(row), Navigator::PageIdRole).toInt();
    return ids;
}

QUrl page(const char *name) { return QUrl(QStringLiteral("qrc:/pages/%1.qml").arg(QLatin1String(name))); }

} // namespace

TEST(Navigator, PushPopNeverPopsTheFirstPage)
{
    Navigator nav;
    const int home = nav.setRoot(page("Home"));
    const int task = nav.push(page("Task"), {{"taskId", 12}});
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.topPageId(), task);
    EXPECT_EQ(nav.data(nav.index(1), Navigator::PropertiesRole).toMap().value("taskId"), 12);
    EXPECT_TRUE(nav.data(nav.index(1), Navigator::IsTopRole).toBool());
    EXPECT_FALSE(nav.data(nav.index(0), Navigator::IsTopRole).toBool());
    EXPECT_TRUE(nav.pop());
    EXPECT_FALSE(nav.pop());
    EXPECT_EQ(pageIds(nav), QList<int>{home});
    EXPECT_TRUE(nav.data(nav.index(0), Navigator::IsTopRole).toBool());
}

TEST(Navigator, RemovesAPageUnderTheTop)
{
    Navigator nav;
    const int home = nav.setRoot(page("Home"));
    const int a = nav.push(page("A"));
    const int b = nav.push(page("B"));
    const int c = nav.push(page("C"));
    EXPECT_TRUE(nav.remove(b));
    EXPECT_EQ(pageIds(nav), (QList<int>{home, a, c}));
    EXPECT_EQ(nav.topPageId(), c);
    EXPECT_FALSE(nav.remove(b)) << "already gone";
    EXPECT_FALSE(nav.remove(home)) << "the first page stays";
    // With b already gone, taking c off the top by its id uncovers a, not the page that was pushed
    // just before c.
    EXPECT_TRUE(nav.remove(c));
    EXPECT_EQ(nav.topPageId(), a);
}

TEST(Navigator, PopToFirstClosesOverlaysAndPages)
{
    Navigator nav;
    nav.setRoot(page("Home"));
    EXPECT_TRUE(nav.firstPageInFront());
    nav.overlayOpened(); // a pop-up over the home page
    EXPECT_FALSE(nav.firstPageInFront());
    nav.push(page("Task"));
    nav.overlayOpened(); // a sheet over the task page
    QSignalSpy closeAll(&nav, &Navigator::closeOverlaysRequested);
    // Overlays close when asked, as the kit's sheets and dialogs do.
    QObject::connect(&nav, &Navigator::closeOverlaysRequested, [&] {
        // This direct connection runs while the signal is being emitted. It takes the count from 2
        // to 0, one for the pop-up over the home page and one for the sheet, so both are closed
        // when popToFirst returns. Without it, firstPageInFront would have open overlays to reckon
        // with.
        while (nav.overlayCount() > 0)
            nav.overlayClosed();
    });
    nav.popToFirst();
    EXPECT_EQ(closeAll.count(), 1);
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_TRUE(nav.firstPageInFront());
    nav.overlayClosed(); // a late close does not go below zero
    EXPECT_EQ(nav.overlayCount(), 0);
}
