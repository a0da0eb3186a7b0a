/*
 * Checks the QML of the card page and its ties to the view model: clicks, presses and drags go in
 * through the window, and results are read from items found by object name. The fixture builds a
 * window around the navigator and makes the card page its root, with the service handed over as a
 * property. Waits go through until, which moves both the fake clock and the window's events. The
 * navigator is a single instance that outlives a test, so each test must leave it without the card
 * page. The last test counts the file rows that exist as the list scrolls and changes.
 */
#include "card_hub_fixture.h"
#include "tacho/vdo_protocol.h"
#include "ui/navigator.h"
#include "ui/tacho/day_km_sheet.h"
#include "window_test_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The plugins are linked in statically and no C++ code refers to them, so without these lines
// their QML modules wouldn't be found at run time.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardHubPlugin)

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QString kCardPage = QStringLiteral("qrc:/qt/qml/Corvane/CardHub/CardDownloadScreen.qml");

// The card page in a real window over the real service and stores, driven by clicks.
class CardHubScreen : public CardHubFixture, protected WindowTestKit {
protected:
    CardHubScreen()
    {
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 480; height: 900; visible: true
    AppNavigatorView { anchors.fill: parent }
}
)",
                          QUrl("qrc:/card_hub_test/Test.qml"), warnings);
        // The page gets a plain pointer and the fixture keeps the service, so the page has to be
        // gone before the service is.
        ui::Navigator::instance().setRoot(kCardPage, {{"service", QVariant::fromValue<QObject *>(service.get())}});
        // ASSERT can't be used in a constructor, as it returns from the function. If the page
        // doesn't load, this is reported and the test body still runs.
        EXPECT_TRUE(until([&] { return find("cardHub") && text("hubSubtitle").startsWith("Данните до"); }));
    }
    // Runs before the base fixture is torn down: the card page is replaced while its service still
    // lives, settle lets the window carry that out, and only then does the window go.
    ~CardHubScreen() override
    {
        ui::Navigator::instance().popToFirst();
        ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/StartingPage.qml"));
        settle();
        root.reset();
    }
    // Fake time and the window's events until `done` holds.
    template<class F>
    bool until(F done, Millis limit = 3min)
    {
        // The window handles its events before each look at the condition, so bindings and items
        // that follow a change of the model are up to date when it is asked.
        return pump([&] {
            settle();
            return done();
        }, limit);
    }
    bool shown(const QString &name) const
    {
        // isVisible also covers hidden parents. An item that doesn't exist counts as not shown, so
        // callers needn't tell the two apart.
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    ui::cardhub::CardHubViewModel *hub() const
    {
        // Looked up anew on each call, since the page and its model can be replaced; null while no
        // card page is there.
        QQuickItem *item = find("cardHub");
        return item ? item->property("model").value<ui::cardhub::CardHubViewModel *>() : nullptr;
    }
    QString topPage() const
    {
        // The navigator is a list model with the root at row 0, so the page on top is the row at
        // depth - 1.
        auto &nav = ui::Navigator::instance();
        return nav.data(nav.index(nav.depth() - 1), ui::Navigator::SourceRole).toString();
    }
    // Drags the item down by `dy` in steps of event time.
    void pullDown(const QString &name, double dy)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr);
        // Static, so a second drag goes on from the last time and its events never carry an
        // earlier stamp than those before them.
        static ulong stamp = 5'000'000;
        auto send = [&](QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons) {
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, y));
            QMouseEvent e(type, at, at, window->mapToGlobal(at.toPoint()), button, buttons, Qt::NoModifier);
            e.setTimestamp(stamp);
            QCoreApplication::sendEvent(window, &e);
        };
        send(QEvent::MouseButtonPress, 40, Qt::LeftButton, Qt::LeftButton);
        // For a dy of 300 this makes 20 moves of 15 pixels, 30 ms apart, which the list sees as a
        // steady drag and not as one jump. A move names no button of its own, only the one held
        // down.
        for (int i = 1; i <= 20; ++i) {
            stamp += 30;
            send(QEvent::MouseMove, 40 + dy * i / 20, Qt::NoButton, Qt::LeftButton);
        }
        stamp += 30;
        send(QEvent::MouseButtonRelease, 40 + dy, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
};

TEST_F(CardHubScreen, DownloadByClickThenACopiedTraceOfARefusal)
{
    ASSERT_TRUE(enabled("downloadButton"));
    click("downloadButton");
    ASSERT_TRUE(until([&] { return text("downloadStatus").startsWith("Сваля се…"); }));
    EXPECT_FALSE(enabled("downloadButton"));
    ASSERT_TRUE(until([&] { return shown("downloadDone"); }, 15min));
    EXPECT_TRUE(shown("filesCard"));

    // Set only after the first download has ended, so it meets the second one. The card was
    // already handed over by then.
    tacho.refuseCard = 0x31;
    ASSERT_TRUE(until([&] { return enabled("downloadButton"); }));
    click("downloadButton");
    ASSERT_TRUE(until([&] { return text("downloadError") == "Тахографът отказа: out of range"; }, 15min));
    // The line of the first download must go when the second one fails, or the page would show a
    // success beside the error.
    EXPECT_FALSE(shown("downloadDone"));

    QString message;
    QObject listening;
    QObject::connect(&ui::Navigator::instance(), &ui::Navigator::messageRequested, &listening, [&](const QString &t) { message = t; });
    QQuickItem *area = find("downloadErrorArea");
    ASSERT_NE(area, nullptr);
    area->setProperty("pressAndHoldInterval", 1); // a long press without waiting long
    const QPointF at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
    // Press and release are sent apart, because a long press needs the button to stay down until
    // the message has come.
    QMouseEvent press(QEvent::MouseButtonPress, at, at, window->mapToGlobal(at.toPoint()), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    ASSERT_TRUE(settledUntil([&] { return !message.isEmpty(); }));
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, window->mapToGlobal(at.toPoint()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    EXPECT_EQ(message, "Подробностите са копирани");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), files.lastTrace().join('\n'));
    // Shows that the trace had several lines; with a single one the comparison above would hold
    // without any joining.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains('\n'));
}

TEST_F(CardHubScreen, TheSlotSwitchChoosesTheSecondCard)
{
    EXPECT_FALSE(shown("slotSwitch"));
    tacho.card2 = true;
    tacho.cards[2] = fakes::CardImageBuilder().holder("GEORGIEV", "STOYAN").size(2000).build();
    ASSERT_TRUE(until([&] { return shown("slotSwitch"); }));
    QQuickItem *sw = find("slotSwitch");
    // Three quarters across lies in the right half, where the second card's option stands.
    click(sw, 0.75);
    ASSERT_TRUE(until([&] { return hub()->slot() == 2; }));
    click("downloadButton");
    ASSERT_TRUE(until([&] { return !files.files().isEmpty(); }, 15min));
    // The slot chosen on the page must reach the stored file, not just the switch.
    EXPECT_EQ(files.files().first().slot, 2);
}

TEST_F(CardHubScreen, APullReloadsAndEachTileOpensItsPage)
{
    // Travel is loaded by a store of its own, so both it and the hub must be at rest before
    // requests are counted.
    ASSERT_TRUE(until([&] { return !tacho::Travel::instance().loading() && hub() && !hub()->refreshing(); }));
    quiet();
    const int infringements = server.count("GET", kInfringements);
    pullDown("hubList", 300);
    // The count must be exactly one more: a pull that asked twice would go past it and this wait
    // would fail.
    ASSERT_TRUE(until([&] { return server.count("GET", kInfringements) == infringements + 1 && !hub()->refreshing(); }));

    const struct {
        const char *tile;
        const char *page;
    } tiles[] = {
        {"tile_activities", "qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml"},
        {"tile_infringements", "qrc:/qt/qml/Corvane/CardReports/InfringementsScreen.qml"},
        {"tile_compensations", "qrc:/qt/qml/Corvane/CardReports/CompensationsScreen.qml"},
        {"tile_travel", "qrc:/qt/qml/Corvane/Travel/TravelScreen.qml"},
    };
    for (const auto &t : tiles) {
        SCOPED_TRACE(t.tile);
        click(QString::fromLatin1(t.tile));
        EXPECT_EQ(ui::Navigator::instance().depth(), 2);
        EXPECT_EQ(topPage(), t.page);
        // Back to the card page before the next turn, as its tiles have to be on top to be
        // clicked, and the depth has to start from 1 again.
        ui::Navigator::instance().pop();
        settle();
    }
}

TEST_F(CardHubScreen, TilesShareOneRowFrom720Pixels)
{
    // With two rows of two the third tile begins the second row, so comparing it with the first
    // tells one row from two.
    auto rows = [&] {
        settle();
        return find("tile_activities")->y() == find("tile_compensations")->y() ? 1 : 2;
    };
    // 719 and 720 are the two sides of the limit; 720 itself already gives one row.
    window->resize(719, 900);
    EXPECT_EQ(rows(), 2);
    window->resize(720, 900);
    EXPECT_EQ(rows(), 1);
}

TEST_F(CardHubScreen, AHeaderLineTakesTheHeightOfItsWrappedText)
{
    // A page made narrow, and one narrowed and widened after: each header line follows its text,
    // never overlapping the next.
    const auto check = [&](bool wraps) {
        QQuickItem *expiry = find("hubExpiry");
        ASSERT_NE(expiry, nullptr);
        QQuickItem *label = nullptr;
        // The text item is known only by its class name, since QQuickText isn't part of Qt's
        // public API.
        for (QQuickItem *child : expiry->childItems())
            if (child->inherits("QQuickText"))
                label = child;
        ASSERT_NE(label, nullptr);
        // 24 pixels lie between the height of one line and that of two, so this tells whether the
        // text wraps.
        EXPECT_EQ(label->implicitHeight() > 24, wraps);
        EXPECT_GE(expiry->height(), label->implicitHeight());
    };
    check(false);
    window->resize(200, 900);
    settle();
    check(true);
    // A new page is laid out at 200 pixels from the start, which is another case than a page that
    // was wide first.
    ui::Navigator::instance().setRoot(kCardPage, {{"service", QVariant::fromValue<QObject *>(service.get())}});
    ASSERT_TRUE(until([&] { return find("hubExpiry") && find("hubExpiry")->isVisible(); }));
    check(true);
    window->resize(480, 900);
    settle();
    check(false);
}

TEST_F(CardHubScreen, TheDayKmButtonClosesTheSheetThenOpensTheCardPage)
{
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/StartingPage.qml"));
    settle();
    QObject *sheet = ui::tacho::DayKmSheetModel::showDayKm(window->contentItem(), service.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(until([&] { return find("dayKmDownload") != nullptr; }));
    click("dayKmDownload");
    ASSERT_TRUE(until([&] { return ui::Navigator::instance().depth() == 2 && find("cardHub"); }));
    EXPECT_EQ(topPage(), kCardPage);
    // The page can be there while the sheet is still closing, so the end of the overlay is waited
    // for separately.
    EXPECT_TRUE(until([&] { return ui::Navigator::instance().overlayCount() == 0; }));
    click("back");
    // Going back must lead to the starting page alone, without the sheet coming up again.
    EXPECT_TRUE(until([&] { return ui::Navigator::instance().depth() == 1 && !find("dayKmSheet"); }));
}

} // namespace

namespace {

// The rows of the files card that exist now, by name.
QMap<QString, QQuickItem *> fileRowsIn(QQuickItem *item)
{
    QMap<QString, QQuickItem *> rows;
    if (!item)
        return rows;
    // The walk goes by visual children and doesn't ask for visibility, so a row that exists but is
    // hidden or scrolled away counts too.
    if (item->objectName().startsWith("fileRow_"))
        rows.insert(item->objectName(), item);
    for (QQuickItem *child : item->childItems())
        rows.insert(fileRowsIn(child));
    return rows;
}

QCoro::Task<void> addCard(tacho::TachoFiles &files, QByteArray image)
{
    // The image is held by value for the life of the coroutine, so the caller may pass a
    // temporary.
    co_await files.add(tacho::CardImage(image), 1);
}

} // namespace

// A driver with many card files: no row is made while the files card is folded; open, only the
// rows the page shows, also once scrolled to the end. A file the server took changes its row in
// place, and a new download puts its row at the top.
TEST_F(CardHubScreen, FileRowsAreMadeOnlyWhereThePageShowsThem)
{
    const int count = 200;
    // Without an uploader the files stay unsent, so the rows can be seen both before and after the
    // sending.
    files.setUploader({});
    const QByteArray image = fakes::CardImageBuilder().holder("IVANOV", "PETAR").size(1024).build();
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(begin(addCard(files, image))->done);
    settle();
    ASSERT_EQ(hub()->filesTitle(), "Свалени файлове (200)");
    EXPECT_EQ(fileRowsIn(window->contentItem()).size(), 0) << "rows made while the card is folded";

    click("filesTile_header");
    settle();
    auto rows = fileRowsIn(window->contentItem());
    // The exact number depends on the row height, so only bounds are checked: a few rows, and far
    // fewer than the 200 files.
    EXPECT_GT(rows.size(), 3);
    EXPECT_LT(rows.size(), 40);

    QQuickItem *list = find("hubList");
    ASSERT_NE(list, nullptr);
    // The content's height less the visible height is the furthest scroll position, with the last
    // row at the bottom edge.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    settle();
    rows = fileRowsIn(window->contentItem());
    EXPECT_LT(rows.size(), 40);
    QQuickItem *last = rows.value(QStringLiteral("fileRow_%1").arg(count - 1));
    ASSERT_NE(last, nullptr) << "the last row is not made where the page shows it";
    EXPECT_TRUE(last->isVisible());
    // isVisible stays true for a row scrolled out of view, so its rectangle is also mapped into
    // the list and must lie between its edges.
    const QRectF shown = last->mapRectToItem(list, QRectF(0, 0, last->width(), last->height()));
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), list->height());
    auto subtitleOf = [](QQuickItem *row) {
        const auto texts = row->findChildren<QQuickItem *>("fileSubtitle");
        return texts.isEmpty() ? QString() : texts.first()->property("text").toString();
    };
    EXPECT_TRUE(subtitleOf(last).endsWith("чака интернет"));

    files.setUploader([](tacho::TachoFile, tacho::FormFields) -> QCoro::Task<std::optional<Json>> {
        co_return Json::object();
    });
    settle();
    ASSERT_TRUE(files.files().last().sent);
    // The same pointer means the same item: the row took the new state without being destroyed and
    // built again.
    EXPECT_EQ(fileRowsIn(window->contentItem()).value(QStringLiteral("fileRow_%1").arg(count - 1)), last)
        << "the row was made anew";
    EXPECT_TRUE(subtitleOf(last).endsWith("на сървъра"));
    files.setUploader({});

    ASSERT_TRUE(begin(addCard(files, image))->done);
    settle();
    EXPECT_EQ(hub()->filesTitle(), "Свалени файлове (201)");
    rows = fileRowsIn(window->contentItem());
    EXPECT_LT(rows.size(), 40);
    // The new file takes row 0 and pushes the others down, so the item that was fileRow_199 is now
    // fileRow_200 and must still be the same one.
    EXPECT_EQ(rows.value(QStringLiteral("fileRow_%1").arg(count)), last) << "the row was made anew";
    EXPECT_TRUE(warnings.filter("FilesCard").isEmpty()) << warnings.join('\n').toStdString();
}
