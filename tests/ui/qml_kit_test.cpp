/*
 * Exercises the shared QML components in real windows, with real mouse and key events. A test
 * hands QML text to QmlWindow, which builds the scene and collects the engine's warnings; the test
 * then finds items by object name, acts on them, settles the scene and reads properties or a
 * grabbed picture. Navigator, Notifier, ScreenCare and Theme are singletons that outlive a window,
 * so what a test changes in them can reach the next one. For that reason tests put settings back,
 * close what they opened and compare overlay counts with the count at their start. Closing
 * animations take time, so several checks wait for a pop-up to become invisible before going on.
 */
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/popup_focus.h"
#include "ui/resource_image.h"
#include "ui/screen_care.h"
#include "ui/theme.h"

#include "test_support.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

// A window made from QML text in the Corvane module's context, with every warning collected.
class QmlWindow {
public:
    // Builds the scene in one go. When the QML does not compile, create() returns null, root and
    // window stay null and the errors end up in warnings, which is why tests assert on the window
    // first and print the warnings with it.
    explicit QmlWindow(const QByteArray &qml)
    {
        // Qt Quick Controls take their style when they are first loaded, so it has to be set
        // before any QML that imports them.
        QQuickStyle::setStyle("Material");
        engine.addImportPath("qrc:/qt/qml");
        // Connected before the component is created, so that warnings from the first evaluation of
        // its bindings are caught too.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        // The text has no file behind it; this URL is the name that errors show and the base for
        // relative addresses.
        component.setData(qml, QUrl("qrc:/kit_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            warnings << e.toString();
        // Stays null as well when the root object is something other than a window.
        window = qobject_cast<QQuickWindow *>(root.get());
        if (window) {
            window->show();
            settle();
        }
    }

    // Takes down what the scene made while its window still draws. Views hand the items they drop
    // to deleteLater, which only a running event loop carries out, and a picture an item showed
    // stays cached with its texture after the item: the software renderer frees a texture only in
    // a frame drawn after its picture left the cache, and a window going away draws none.
    ~QmlWindow()
    {
        // An ordinary round of event processing can leave deferred deletions waiting, so they are
        // asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!window)
            return;
        window->releaseResources(); // empties the picture cache of what nothing shows
        // The spy has to listen before the update is requested, or the frame could pass unseen.
        // The wait ends with the first frame; the minute is only an upper limit for a slow
        // machine.
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        window->update();
        drawn.wait(60000);
    }

    // Runs posted events and lays out what changed, so that item geometry is current.
    void settle()
    {
        // Events can ask for a new layout and a layout can post new events, so one round may not
        // be enough. The number of rounds is fixed, which keeps a scene that animates without end
        // from blocking the test.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (window)
                QQuickTest::qWaitForPolish(window);
        }
    }

    // Searches the visual tree: items made by repeaters and loaders have no QObject parent.
    QQuickItem *find(const char *name) const { return window ? findIn(window->contentItem(), name) : nullptr; }

    // Goes depth first and returns the first match, the item itself included. With repeated names,
    // such as those of list rows or stacked pages, the earliest in the tree wins.
    static QQuickItem *findIn(QQuickItem *item, const char *name)
    {
        if (item->objectName() == QLatin1String(name))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    // Sends the click to the window at the item's centre, not to the item, so whatever lies on top
    // there gets it. The item must not be null and its geometry must be current.
    void click(QQuickItem *item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }

    // Declared before root, so it is destroyed after the objects created with it.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    // Points into root, which owns the window.
    QQuickWindow *window = nullptr;
    QStringList warnings;
};

} // namespace

TEST(QmlKit, EveryComponentLoadsWithoutWarnings)
{
    // Puts the components into one scene with typical properties. A misspelt property or a failing
    // binding would appear as an error or a warning, so an empty list is the real check.
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 800; height: 900; visible: true
    Column {
        Icon { name: "map" }
        Badge { count: 120 }
        Chip { text: "Товарене"; checkable: true; checked: true }
        SegmentedButton { width: 200; options: [{value: 1, label: "a"}, {value: 2, label: "b"}]; value: 1 }
        BusyButton { text: "Приеми"; busy: true }
        StatusChip { label: "Готово"; color: Labels.statusColor("done") }
        ExpandableTile { title: "Ред"; stateKey: "kit.test"; Text { text: "тяло" } }
        DatePicker { minimumDate: new Date(2025, 0, 1); maximumDate: new Date(2025, 0, 31) }
        ReorderableList {
            width: 300; height: 120
            rows: ListModel { ListElement { title: "a"; subtitle: "" } ListElement { title: "b"; subtitle: "c" } }
        }
        ListView { id: list; width: 300; height: 100; model: 3; delegate: Text { text: index } }
    }
    PullToRefresh { flickable: list }
    SnackBar { Component.onCompleted: show("Съобщение", "Отмени", null) }
    BottomSheet { Component.onCompleted: open(); Text { text: "лист" } }
    QuestionDialog { icon: "signal_cellular_alt"; title: "Въпрос"; text: "Текст"; noText: "Не"; yesText: "Да" }
    ConfirmDialog { text: "Текст"; noText: "Не"; yesText: "Да" }
    ScreenCareFrame { width: 10; height: 10 }
    AppNavigatorView { width: 10; height: 10 }
    NotifierHost {}
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
    ui::Navigator::instance().popToFirst(); // closes the sheet
}

// A segmented button's natural width is that of its segments side by side, whatever width it is
// given: a layout that sizes it from its natural width must not feed its own result back (the
// polish loop of the vehicle form's mode buttons). The segments share the given width equally.
TEST(QmlKit, SegmentedButtonsNaturalWidthDoesNotFollowTheWidthItIsGiven)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Layouts
import Corvane
Window {
    width: 800; height: 400; visible: true
    property var choices: [{value: 1, label: "Целият състав", icon: "local_shipping"},
                           {value: 2, label: "Само камионът", icon: "settings"}]
    Column {
        SegmentedButton { objectName: "free"; options: choices; value: 1 }
        SegmentedButton { objectName: "wide"; width: 600; options: choices; value: 1 }
        ColumnLayout {
            width: 500
            SegmentedButton { objectName: "column"; Layout.fillWidth: true; options: choices; value: 1 }
        }
        // Squeezed beside a fixed item: less room than the natural widths ask for.
        RowLayout {
            width: 300
            spacing: 0
            SegmentedButton { objectName: "squeezed"; Layout.fillWidth: true; options: choices; value: 2 }
            Rectangle { implicitWidth: 100; implicitHeight: 10; Layout.minimumWidth: 100 }
        }
    }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    // Adds up the natural widths of the segments, which are named after the button with the
    // option's value as suffix, for example "wide_2". Values that have no segment are skipped, so
    // the same sum serves two and three options.
    const auto natural = [&](const char *name) {
        double sum = 0;
        for (const char *value : {"_1", "_2", "_3"})
            if (QQuickItem *segment = w.find((QByteArray(name) + value).constData()))
                sum += segment->implicitWidth();
        return sum;
    };
    const double two = natural("free");
    // Missing segments would give a sum of zero, and the comparisons below would then prove
    // nothing.
    ASSERT_GT(two, 100);

    // Expected widths follow from the layouts: "free" gets its natural width, "column" the 500 of
    // its layout, and "squeezed" what the fixed item leaves over, 300 - 100 = 200.
    struct Case {
        const char *name;
        double width;
    } cases[] = {{"free", two}, {"wide", 600}, {"column", 500}, {"squeezed", 200}};
    for (const Case &c : cases) {
        QQuickItem *button = w.find(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        // The natural width is the same in all four, though they are given different widths.
        EXPECT_DOUBLE_EQ(button->implicitWidth(), two) << c.name;
        EXPECT_DOUBLE_EQ(button->width(), c.width) << c.name;
        QQuickItem *second = w.find((QByteArray(c.name) + "_2").constData());
        ASSERT_NE(second, nullptr) << c.name;
        // Two equal halves: at a width of 600 the second segment is 300 wide and starts at 300.
        EXPECT_DOUBLE_EQ(second->width(), c.width / 2) << c.name;
        EXPECT_DOUBLE_EQ(second->x(), c.width / 2) << c.name;
    }

    // New choices: the natural width follows the segments that are there now.
    w.root->setProperty("choices", QVariantList{QVariantMap{{"value", 1}, {"label", "a"}},
                                                QVariantMap{{"value", 2}, {"label", "Само камионът"}},
                                                QVariantMap{{"value", 3}, {"label", "Ремарке"}}});
    w.settle();
    // Three segments now share the 600.
    EXPECT_DOUBLE_EQ(w.find("wide_3")->width(), 200);
    EXPECT_DOUBLE_EQ(w.find("wide")->implicitWidth(), natural("wide"));
    // Shows that the new labels really changed the sum; otherwise the check before it could pass
    // on a stale width.
    EXPECT_NE(natural("wide"), two);
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

TEST(QmlKit, PopupCutsLongBodyAndClosesBeforeItsAction)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow { width: 480; height: 800; visible: true; NotifierHost {} }
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto &notifier = Notifier::instance();
    // Twelve lines against the eight that the pop-up shows, so the body has to be cut.
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("ред %1").arg(i);
    // Starts at -1 to tell an action that did not run from one that ran with no pop-up open.
    int popupsOpenWhenActionRan = -1;
    notifier.popup("Нова задача", lines.join('\n'), "assignment", "Към задачите",
                   [&] { popupsOpenWhenActionRan = notifier.popupCount(); });
    w.settle();
    // Looked up through the QObject tree, unlike QmlWindow::find, which walks the visual one.
    auto *body = w.window->contentItem()->window()->findChild<QQuickItem *>("popupBody");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->property("truncated").toBool());
    EXPECT_EQ(body->property("lineCount").toInt(), 8);

    auto *action = w.window->findChild<QQuickItem *>("popupAction");
    ASSERT_NE(action, nullptr);
    w.click(action);
    // Zero means the pop-up had already left the Notifier when its action ran, so an action may
    // open another page or pop-up without this one in the way.
    EXPECT_EQ(popupsOpenWhenActionRan, 0);
    EXPECT_EQ(notifier.popupCount(), 0);

    // Closing by the cross drops the action without running it.
    bool ran = false;
    notifier.popup("Съобщение", "кратко", "chat", "Към съобщенията", [&] { ran = true; });
    w.settle();
    auto *close = w.window->findChild<QQuickItem *>("popupClose");
    ASSERT_NE(close, nullptr);
    w.click(close);
    EXPECT_FALSE(ran);
    EXPECT_EQ(notifier.popupCount(), 0);
}

TEST(QmlKit, DarkLayerOfScreenCareLetsTouchesThrough)
{
    test::Sandbox sandbox;
    auto &care = ScreenCare::instance();
    // The dark layer needs these settings and a battery reading. The tick runs to its end here, so
    // the dimmed state is settled before the window is built.
    care.setProtect(true);
    care.setOled(true);
    care.setBatteryReader([]() -> QCoro::Task<std::optional<double>> { co_return 45.0; });
    test::run(care.tick());
    ASSERT_TRUE(care.dimmed());
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 200; height: 200; visible: true
    property int taps: 0
    ScreenCareFrame {
        anchors.fill: parent
        MouseArea { objectName: "page"; anchors.fill: parent; onClicked: taps++ }
    }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto *page = w.find("page");
    ASSERT_NE(page, nullptr);
    // The frame moves its content by the current shift. The click below maps the page's centre to
    // the scene and so follows that move.
    EXPECT_EQ(page->parentItem()->position(), care.shift()) << "the page is moved by the shift";
    // The dark layer lies over the page; one counted tap means that it took none for itself.
    w.click(page);
    EXPECT_EQ(w.root->property("taps").toInt(), 1);
    // ScreenCare is shared, so the reader and both settings are put back for the tests that
    // follow.
    care.setBatteryReader({});
    care.setProtect(false);
    care.setOled(false);
}

TEST(QmlKit, NavigatorViewKeepsLowerPagesAlive)
{
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 200; height: 200; visible: true
    Component { id: page; Rectangle { property string name; objectName: "page-" + name } }
    function pushPage(n) { return Navigator.push(page, { name: n }) }
    AppNavigatorView { anchors.fill: parent }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto &nav = ui::Navigator::instance();
    QVariant id;
    // The component is known only inside the QML. It is pushed once so that its source can be read
    // back from the top entry of the Navigator's model, and that source then becomes the root.
    QMetaObject::invokeMethod(w.root.get(), "pushPage", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, "home"));
    nav.setRoot(nav.data(nav.index(nav.depth() - 1), ui::Navigator::SourceRole), {{"name", "home"}});
    // With these two the stack is home at 0, task at 1 and doc at 2.
    QMetaObject::invokeMethod(w.root.get(), "pushPage", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, "task"));
    QMetaObject::invokeMethod(w.root.get(), "pushPage", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, "doc"));
    w.settle();
    auto *home = w.find("page-home");
    auto *task = w.find("page-task");
    auto *doc = w.find("page-doc");
    ASSERT_TRUE(home && task && doc) << w.warnings.join('\n').toStdString();
    // A covered page is hidden but stays in the tree, so it keeps its state.
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(doc->isVisible());
    nav.remove(nav.data(nav.index(1), ui::Navigator::PageIdRole).toInt()); // the task page, under the top
    w.settle();
    EXPECT_EQ(w.find("page-task"), nullptr);
    // Removing a page below must not rebuild the one above it, or the driver would lose what was
    // entered there; comparing pointers proves that it is the same object.
    EXPECT_EQ(w.find("page-doc"), doc) << "the top page is the same object";
    nav.popToFirst();
    w.settle();
    // The first page, too, comes back as the object it was and not as a new copy.
    EXPECT_EQ(w.find("page-home"), home);
    EXPECT_TRUE(home->isVisible());
}

// The back action of the page stack's view against what stands over the pages: it leaves one page
// wherever the focus is, also where a closed dialog left it, and gives way to an item that takes
// Escape itself. A pop-up open over the page (sheet, picker, menu, dialog) closes first, alone,
// whether the focus is on the page, on the pop-up or on nothing, and the next press leaves the
// page; a tool tip or a message shown is no pop-up to close; the notice built not to close by
// itself keeps the page.
TEST(QmlKit, NavigatorViewBackGivesWayToWhatIsOverThePage)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
Window {
    width: 400; height: 800; visible: true
    Component {
        id: page
        Page {
            property string name
            objectName: "page-" + name
            function ask() { question.open() }
            function takeEscape() { own.forceActiveFocus() }
            function focusPage() { field.forceActiveFocus() }
            function popup(kind) {
                return { question: question, sheet: sheet, picker: picker, menu: menu, dialog: dialog }[kind]
            }
            function openPopup(kind) { kind === "picker" ? picker.openWith(undefined, undefined) : popup(kind).open() }
            function focusPopup(kind) { popup(kind).contentItem.forceActiveFocus() }
            // Takes Escape itself, as the release dialog does.
            Item { id: own; Keys.onEscapePressed: (event) => event.accepted = true }
            // Takes the focus and no key.
            Item { id: field }
            // A tool tip and a message shown over the page all along.
            ToolTip { visible: true; text: "Съвет"; y: 40 }
            SnackBar { timeoutMs: 3600000; Component.onCompleted: show("Съобщение") }
            QuestionDialog { id: question; text: "?"; noText: "Не"; yesText: "Да" }
            BottomSheet { id: sheet; Text { text: "Лист" } }
            DateRangePicker {
                id: picker
                helpText: "Период"
                minimumDate: new Date(Date.UTC(2025, 0, 1))
                maximumDate: new Date(Date.UTC(2025, 2, 31))
            }
            Menu { id: menu; y: 60; MenuItem { text: "Ред" } }
            Dialog { id: dialog; modal: false; anchors.centerIn: parent; title: "Диалог"; standardButtons: Dialog.Close }
        }
    }
    function pushPage(n) { return Navigator.push(page, { name: n }) }
    function show() {
        Navigator.setRoot(page, { name: "1" })
        view.active = true
    }
    Loader { id: view; active: false; focus: true; anchors.fill: parent; sourceComponent: AppNavigatorView {} }
    NotifierHost {}
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto &nav = ui::Navigator::instance();
    // The view is loaded only after the root has been set, so it does not build pages that an
    // earlier test left in the Navigator.
    QMetaObject::invokeMethod(w.root.get(), "show");
    // Finds the page on top by the depth of the stack, since the root is named "1" and the pushed
    // page "2".
    const auto top = [&] { return w.find(QByteArray("page-" + QByteArray::number(nav.depth())).constData()); };
    // The name is fixed to "2", so this must be called with just the first page on the stack; each
    // round below ends with popToFirst for that reason.
    const auto pushPage = [&] {
        QVariant id;
        QMetaObject::invokeMethod(w.root.get(), "pushPage", Q_RETURN_ARG(QVariant, id), Q_ARG(QVariant, "2"));
        w.settle();
    };
    const auto key = [&](Qt::Key key) {
        QTest::keyClick(w.window, key);
        w.settle();
    };
    // In the middle over the dialogs, at the bottom over a sheet.
    const auto mouseBackAt = [&](int y) {
        QTest::mouseClick(w.window, Qt::BackButton, {}, QPoint(200, y));
        w.settle();
    };
    const auto mouseBack = [&] { mouseBackAt(780); };
    // The answer button may not be in the visual tree at all while the dialog is closed, hence the
    // null check.
    const auto dialogOpen = [&] { return w.find("questionYes") && w.find("questionYes")->isVisible(); };
    // One row is a state to prepare on the second page, a back action, and what has to remain
    // after it. A depth of 1 means the page was left; 2 means something over the page or on it
    // used up the action.
    const struct {
        const char *name;
        std::function<void()> before;
        std::function<void()> back;
        int depth; // after the back action, from 2
        bool dialog; // open after it
    } cases[] = {
        {"Escape", [] {}, [&] { key(Qt::Key_Escape); }, 1, false},
        {"mouse back", [] {}, mouseBack, 1, false},
        {"Escape after a dialog answered by a tap",
         [&] {
             QMetaObject::invokeMethod(top(), "ask");
             w.settle();
             w.click(w.find("questionYes"));
         },
         [&] { key(Qt::Key_Escape); }, 1, false},
        {"Escape with a dialog open", [&] { QMetaObject::invokeMethod(top(), "ask"); }, [&] { key(Qt::Key_Escape); },
         2, false},
        {"Back key with a dialog open", [&] { QMetaObject::invokeMethod(top(), "ask"); }, [&] { key(Qt::Key_Back); },
         2, false},
        {"mouse back with a dialog open", [&] { QMetaObject::invokeMethod(top(), "ask"); }, mouseBack, 2, false},
        {"Escape taken by an item of the page", [&] { QMetaObject::invokeMethod(top(), "takeEscape"); },
         [&] { key(Qt::Key_Escape); }, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pushPage();
        ASSERT_NE(top(), nullptr) << w.warnings.join('\n').toStdString();
        c.before();
        w.settle();
        c.back();
        EXPECT_EQ(nav.depth(), c.depth);
        EXPECT_EQ(dialogOpen(), c.dialog);
        // Needed where the action did not leave the page, and harmless where it did.
        nav.popToFirst();
        w.settle();
        // On the first page the back action does nothing.
        key(Qt::Key_Escape);
        mouseBack();
        EXPECT_EQ(nav.depth(), 1);
    }

    // The same back action in its four forms. The two mouse positions matter because a click can
    // land on the pop-up or beside it, and both have to act alike.
    const struct {
        const char *name;
        std::function<void()> give;
    } backs[] = {
        {"Escape", [&] { key(Qt::Key_Escape); }},
        {"Back key", [&] { key(Qt::Key_Back); }},
        {"mouse back in the middle", [&] { mouseBackAt(400); }},
        {"mouse back at the bottom", mouseBack},
    };
    // Names the focused item by class and object name, for failure messages only.
    const auto activeFocus = [&] {
        QQuickItem *item = w.window->activeFocusItem();
        return item ? QStringLiteral("%1 \"%2\"").arg(item->metaObject()->className(), item->objectName()).toStdString()
                    : std::string("no item");
    };
    // Where the focus is when the back action comes. The pop-up's kind is passed in because one of
    // the rows has to focus the pop-up's own content.
    const struct {
        const char *name;
        std::function<void(const char *popup)> put;
    } focuses[] = {
        {"on the page", [&](const char *) { QMetaObject::invokeMethod(top(), "focusPage"); }},
        {"on the pop-up", [&](const char *popup) { QMetaObject::invokeMethod(top(), "focusPopup", Q_ARG(QVariant, popup)); }},
        {"on nothing",
         [&](const char *) {
             // Clearing the focus of the innermost item alone would hand it to the scope around
             // it, so each item on the way up is cleared until the window's root item is left.
             for (QQuickItem *item = w.window->activeFocusItem(); item && item->parentItem(); item = item->parentItem())
                 item->setFocus(false); // up to the root item
             EXPECT_EQ(w.window->activeFocusItem(), w.window->contentItem()) << activeFocus();
         }},
    };
    // Five kinds of pop-up, three places for the focus and four back actions make 60 rounds, each
    // with a new page and a newly opened pop-up.
    for (const char *kind : {"question", "sheet", "picker", "menu", "dialog"}) {
        for (const auto &focus : focuses) {
            for (const auto &back : backs) {
                SCOPED_TRACE(std::string(kind) + ", the focus " + focus.name + ", " + back.name);
                pushPage();
                ASSERT_NE(top(), nullptr);
                QMetaObject::invokeMethod(top(), "openPopup", Q_ARG(QVariant, kind));
                w.settle();
                focus.put(kind);
                w.settle();
                QVariant found;
                QMetaObject::invokeMethod(top(), "popup", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, kind));
                // The pop-up belongs to the page and is destroyed with it. The guarded pointer
                // then turns null, where a plain one would be left dangling.
                const QPointer<QObject> popup = found.value<QObject *>(); // gone with its page
                ASSERT_NE(popup, nullptr);
                ASSERT_TRUE(popup->property("visible").toBool());
                // The signal is named by string because the pop-up is known here only as a
                // QObject. It is sent when closing begins, so it can be counted right after the
                // press without waiting for the animation.
                QSignalSpy closing(popup, SIGNAL(aboutToHide()));
                // Taken before the press, which itself can move the focus.
                const std::string focused = activeFocus();
                back.give();
                // One press closes the pop-up once and leaves the page alone.
                EXPECT_EQ(closing.count(), 1) << "the focus was on " << focused;
                EXPECT_EQ(nav.depth(), 2) << "the focus was on " << focused;
                // A second press during the closing animation must neither close the pop-up again
                // nor reach the page; an impatient double press would otherwise lose it.
                if (popup && popup->property("visible").toBool()) { // fading out: still over the page
                    back.give();
                    EXPECT_EQ(closing.count(), 1);
                    EXPECT_EQ(nav.depth(), 2);
                }
                // Only when the pop-up is out of sight does the next press belong to the page. A
                // pop-up already destroyed counts as gone.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !popup || !popup->property("visible").toBool(); }, 5000));
                back.give();
                EXPECT_EQ(nav.depth(), 1) << "after the second press";
                nav.popToFirst();
                w.settle();
            }
        }
    }

    // The notice of a new task does not close by itself: it keeps the back action and the page stays.
    auto &notifier = Notifier::instance();
    for (const auto &back : backs) {
        SCOPED_TRACE(std::string("notice, ") + back.name);
        pushPage();
        notifier.popup("Нова задача", "Доставка", "assignment", "Към задачите", [] {});
        w.settle();
        // The focus is put on the page under the notice, the place from which a back action could
        // most easily get past it.
        QMetaObject::invokeMethod(top(), "focusPage");
        w.settle();
        ASSERT_NE(w.find("popupClose"), nullptr);
        back.give();
        EXPECT_EQ(nav.depth(), 2);
        // The count and the button are both checked, so the notice is still held by the Notifier
        // and still drawn.
        EXPECT_EQ(notifier.popupCount(), 1);
        EXPECT_NE(w.find("popupClose"), nullptr);
        // The back action leaves the notice standing, so it has to be taken away here before the
        // next round.
        notifier.dismissAll();
        nav.popToFirst();
        w.settle();
    }
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
    // The root still refers to a component that dies with this window. A page given by URL does
    // not depend on it, so later views can build it.
    nav.setRoot(QUrl("qrc:/qt/qml/Corvane/StartingPage.qml")); // not the page made by this window
}

TEST(QmlKit, ExpandableTileRemembersItsStateAcrossRebuilds)
{
    const QByteArray qml = R"(
import QtQuick
import Corvane
Window {
    width: 300; height: 300; visible: true
    property bool built: true
    Loader {
        active: built
        width: 300
        sourceComponent: ExpandableTile { objectName: "tile"; title: "Ред"; stateKey: "kit.test.remember" }
    }
}
)";
    QmlWindow w(qml);
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto *tile = w.find("tile");
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->property("expanded").toBool());
    // The state has to be kept outside the tile, under its stateKey, because the Loader is about
    // to destroy the tile itself.
    QMetaObject::invokeMethod(tile, "toggle");
    EXPECT_TRUE(tile->property("expanded").toBool());
    w.root->setProperty("built", false);
    w.settle();
    w.root->setProperty("built", true);
    w.settle();
    // The old pointer belongs to the tile that was unloaded, so the new one is looked up afresh.
    tile = w.find("tile");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->property("expanded").toBool()) << "a rebuilt tile opens as it was left";
}

TEST(QmlKit, BottomSheetHandsBackItsResult)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 400; height: 600; visible: true
    property var results: []
    property alias sheet: sheet
    BottomSheet {
        id: sheet
        onFinished: (r) => results = results.concat([r === undefined ? "none" : r])
        Rectangle { width: 100; height: 120 }
    }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto *sheet = w.root->property("sheet").value<QObject *>();
    ASSERT_NE(sheet, nullptr);
    auto &nav = ui::Navigator::instance();
    // Other overlays may already be counted in the shared Navigator, so the checks use the
    // difference.
    const int overlaysBefore = nav.overlayCount();
    QMetaObject::invokeMethod(sheet, "open");
    w.settle();
    EXPECT_EQ(nav.overlayCount(), overlaysBefore + 1);
    // Height follows the content (grip 28 + 120 + 16), well under the maximum.
    EXPECT_NEAR(sheet->property("height").toDouble(), 164, 1);
    // Closes the sheet with a value, which has to arrive in onFinished.
    QMetaObject::invokeMethod(sheet, "finish", Q_ARG(QVariant, QVariant(QStringLiteral("vehicle-7"))));
    // The same sheet is opened again below, so its closing animation has to be over first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 60000));
    QMetaObject::invokeMethod(sheet, "open");
    w.settle();
    // The second closing must report no result; "vehicle-7" appearing twice would mean the first
    // result was kept.
    nav.popToFirst(); // going back to the first page closes it without a result
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 60000));
    w.settle();
    EXPECT_EQ(w.root->property("results").toStringList(), (QStringList{"vehicle-7", "none"}));
    EXPECT_EQ(nav.overlayCount(), overlaysBefore);
}

TEST(QmlKit, QuestionDialogAnswersOnlyFromItsButtonsAndConfirmDialogAlways)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow {
    width: 400; height: 600; visible: true
    property var log: []
    property bool chain: false
    property alias question: question
    property alias confirm: confirm
    QuestionDialog {
        id: question
        title: "Няма Wi-Fi"; text: "Да тегля ли?"; noText: "Изчакай"; yesText: "Тегли"
        onAnswered: (yes) => { log = log.concat([yes ? "yes" : "no"]); if (chain) confirm.open() }
        onDismissed: log = log.concat(["dismissed"])
    }
    ConfirmDialog {
        id: confirm
        text: "Смени го сега"; noText: "По-късно"; yesText: "Смени"
        onFinished: (answer) => log = log.concat(["finished " + answer])
    }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto *question = w.root->property("question").value<QObject *>();
    auto *confirm = w.root->property("confirm").value<QObject *>();
    auto &nav = ui::Navigator::instance();
    const int overlaysBefore = nav.overlayCount();
    // Opens a dialog and checks that it adds exactly one overlay, so a dialog counted twice, or
    // one left over from the previous way, is noticed.
    auto open = [&](QObject *dialog) {
        QMetaObject::invokeMethod(dialog, "open");
        w.settle();
        EXPECT_TRUE(dialog->property("visible").toBool());
        EXPECT_EQ(nav.overlayCount(), overlaysBefore + 1);
    };
    // The point lies in the window's corner, far from the centred dialog.
    auto clickOutside = [&] {
        QTest::mouseClick(w.window, Qt::LeftButton, {}, QPoint(4, 4));
        w.settle();
    };
    // The order of the rows is the order of the log compared below, nine ways for nine entries.
    // For the question, leaving by anything but a button is "dismissed"; the confirmation has no
    // such outcome and reports false instead.
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"questionNo", [&] { w.click(w.find("questionNo")); }},
        {"questionYes", [&] { w.click(w.find("questionYes")); }},
        {"outside", clickOutside},
        {"escape", [&] { QTest::keyClick(w.window, Qt::Key_Escape); w.settle(); }},
        {"popToFirst", [&] { nav.popToFirst(); w.settle(); }},
        {"confirmNo", [&] { w.click(w.find("confirmNo")); }},
        {"confirmYes", [&] { w.click(w.find("confirmYes")); }},
        {"confirm outside", clickOutside},
        {"confirm popToFirst", [&] { nav.popToFirst(); w.settle(); }},
    };
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        // The row's name decides which dialog is opened, so a new row for the confirmation has to
        // begin with "confirm".
        QObject *dialog = QByteArray(way).startsWith("confirm") ? confirm : question;
        open(dialog);
        close();
        EXPECT_FALSE(dialog->property("visible").toBool());
        EXPECT_EQ(nav.overlayCount(), overlaysBefore);
    }
    EXPECT_EQ(w.root->property("log").toStringList(),
              (QStringList{"no", "yes", "dismissed", "dismissed", "dismissed", "finished false", "finished true",
                           "finished false", "finished false"}));

    // A question opened from the answer of another is open, not closed with it.
    w.root->setProperty("chain", true);
    // The handler of the answer opens the confirmation while the question is still being closed,
    // so closing the one must not take the other with it.
    open(question);
    w.click(w.find("questionYes"));
    EXPECT_TRUE(confirm->property("visible").toBool());
    nav.popToFirst();
    w.settle();
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

TEST(QmlKit, ReorderableListMovesTheDraggedRow)
{
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 300; height: 400; visible: true
    property var moves: []
    function order() {
        let names = []
        for (let i = 0; i < rows.count; ++i)
            names.push(rows.get(i).title)
        return names.join(",")
    }
    ListModel {
        id: rows
        ListElement { title: "a"; subtitle: "" }
        ListElement { title: "b"; subtitle: "" }
        ListElement { title: "c"; subtitle: "" }
        ListElement { title: "d"; subtitle: "" }
    }
    ReorderableList {
        anchors.fill: parent
        rows: rows
        onReordered: (from, to) => moves = moves.concat([from + ">" + to])
    }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    // The handles are named after the title of their row, so this one belongs to the first row.
    auto *handle = w.find("dragHandle-a");
    ASSERT_NE(handle, nullptr);
    QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
    QTest::mousePress(w.window, Qt::LeftButton, {}, at);
    // Down by two and a half rows of 56 px, in small steps as a hand would.
    for (int i = 0; i < 28; ++i) {
        // 28 steps of 5 px make 140 px. Settling after each step lets the list react to the
        // movement as it goes on, where one long jump would skip the rows between.
        at.ry() += 5;
        QTest::mouseMove(w.window, at);
        w.settle();
    }
    QTest::mouseRelease(w.window, Qt::LeftButton, {}, at);
    w.settle();
    QVariant order;
    // The order is read from the model and not from the drawn rows, so a move that was only visual
    // would fail.
    QMetaObject::invokeMethod(w.root.get(), "order", Q_RETURN_ARG(QVariant, order));
    EXPECT_EQ(order.toString(), "b,c,a,d");
    // One drag over two rows reports a single move, from its first place to its last, and not one
    // for each row passed.
    EXPECT_EQ(w.root->property("moves").toStringList(), QStringList{"0>2"});
}

namespace {

// Finds the cell of a day by its properties. The month check keeps out days with the same number
// from neighbouring months; items without these properties yield false and are passed over, though
// their children are still searched.
QQuickItem *findDay(QQuickItem *item, int day)
{
    if (item->property("inMonth").toBool() && item->property("day").toInt() == day)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findDay(child, day))
            return found;
    }
    return nullptr;
}


} // namespace

TEST(QmlKit, DatePickerPicksTheTappedDayInEveryZone)
{
    // Zones behind and ahead of UTC. Local midnight is still the day before in UTC for a zone
    // ahead of it, so a picker that mixed the two would be a day off in some of them.
    for (const char *zone : {"America/New_York", "Europe/Sofia", "Pacific/Auckland"}) {
        // Declared before the window, so the zone holds for as long as the window lives.
        test::ZoneGuard guard(zone);
        QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 320; height: 360; visible: true
    property string pickedText
    DatePicker {
        objectName: "picker"
        anchors.fill: parent
        onPicked: (d) => pickedText = d.getFullYear() + "-" + (d.getMonth() + 1) + "-" + d.getDate()
        Component.onCompleted: showMonthOf(new Date(2025, 2, 1))
    }
}
)");
        ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
        QQuickItem *cell = findDay(w.window->contentItem(), 12);
        ASSERT_NE(cell, nullptr) << zone;
        w.click(cell);
        // The date is checked twice, as C++ receives it and as QML reads it. JavaScript counts
        // months from zero, so month 2 is March.
        EXPECT_EQ(w.find("picker")->property("selectedDate").toDate(), QDate(2025, 3, 12)) << zone;
        EXPECT_EQ(w.root->property("pickedText").toString(), "2025-3-12") << zone;
        EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
    }
}

TEST(QmlKit, LabelsFromQmlShowADashWithoutATime)
{
    // The window is not shown; it only gives the bindings a place to be evaluated. Both null and
    // undefined stand for a missing time, and a status without a label comes back as it was given.
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    property var texts: [Labels.fmtTime(null), Labels.fmtTime(undefined), Labels.fmtDateTime(null),
                         Labels.fmtTime(new Date(2025, 2, 5, 7, 9)), Labels.fmtDateTime(new Date(2024, 11, 31, 23, 59)),
                         Labels.taskStatus("accepted"), Labels.taskStatus("on_hold")]
}
)");
    ASSERT_NE(w.root, nullptr) << w.warnings.join('\n').toStdString();
    EXPECT_EQ(w.root->property("texts").toStringList(), (QStringList{"—", "—", "—", "05.03 07:09", "31.12.2024 23:59", "Приета", "on_hold"}))
        << w.warnings.join('\n').toStdString();
}

namespace {

TEST(QmlKit, SheetThatGoesAwayOpenIsNoLongerCountedAsAnOverlay)
{
    auto &nav = ui::Navigator::instance();
    // The sheet is destroyed while still open and never closed in the usual way. Its share of the
    // count has to go with it, because the Navigator lives on after the window.
    const int before = nav.overlayCount();
    {
        QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
ApplicationWindow { width: 480; height: 800; visible: true
    BottomSheet { Component.onCompleted: open(); Text { text: "лист" } } }
)");
        ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
        EXPECT_EQ(nav.overlayCount(), before + 1);
    } // the window and its open sheet are destroyed
    EXPECT_EQ(nav.overlayCount(), before);
}

} // namespace

TEST(QmlKit, ResourceImageDrawsThePictureFittedAndCentred)
{
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 300; height: 300; visible: true; color: "black"
    ResourceImage {
        objectName: "bound"; x: 0; y: 0; height: 52
        source: "qrc:/corvane/brand/logo-dark.png"
        width: sourceSize.height > 0 ? height * sourceSize.width / sourceSize.height : 0
    }
    ResourceImage { objectName: "wide"; x: 0; y: 100; width: 200; height: 52; source: "qrc:/corvane/brand/logo-dark.png" }
    ResourceImage { objectName: "tall"; x: 220; y: 60; width: 52; height: 200; source: "qrc:/corvane/brand/logo-dark.png" }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    // The picture is read a second time, apart from the item, to give a reference for size and
    // colours.
    const QImage logo(QStringLiteral(":/corvane/brand/logo-dark.png"));
    ASSERT_FALSE(logo.isNull());
    const QImage small = logo.scaled(52, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage shot = w.window->grabWindow();
    ASSERT_FALSE(shot.isNull());

    // The logo is square, so it fits as 52 by 52 in all three items. In the 200 px item (200 - 52)
    // / 2 = 74 px stay free on either side, across in "wide" and down in "tall". The width of
    // "bound" follows from the source size, which covers a binding on it as well.
    const struct {
        const char *name;
        QRectF painted; // in the item
    } cases[] = {
        {"bound", {0, 0, 52, 52}},
        {"wide", {74, 0, 52, 52}},
        {"tall", {0, 74, 52, 52}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *item = qobject_cast<ui::ResourceImage *>(w.find(c.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->sourceSize(), logo.size());
        EXPECT_EQ(item->paintedRect(), c.painted);
        // The picture shows in the painted rectangle, and the window's ground beside it.
        const QPointF origin = item->mapToScene(c.painted.topLeft());
        // The window is black, so a half transparent pixel shows as its colour times its alpha:
        // red 200 at alpha 0.5 appears as 100. The wide tolerance allows for the two ways of
        // scaling.
        for (const QPoint at : {QPoint(26, 26), QPoint(8, 26), QPoint(40, 12)}) {
            const QColor want = small.pixelColor(at);
            const QColor got = shot.pixelColor(origin.toPoint() + at);
            EXPECT_NEAR(got.red(), want.red() * want.alphaF(), 40) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green() * want.alphaF(), 40) << at.x() << "," << at.y();
        }
        // "bound" is filled completely and has no ground to test. For the others the point lies 4
        // px from the item's edge, well before the picture begins at 74.
        if (c.painted.x() > 0 || c.painted.y() > 0) {
            const QPointF beside = item->mapToScene(QPointF(c.painted.x() > 0 ? 4 : 26, c.painted.y() > 0 ? 4 : 26));
            EXPECT_EQ(shot.pixelColor(beside.toPoint()), QColor(Qt::black));
        }
    }
}

namespace {

// The image format plug-ins the process has loaded.
int imageFormatPlugins()
{
    // Linux lists the files mapped into a process here, loaded plug-ins among them. If the list
    // cannot be read, the result is -1, which the caller refuses, so that two failed readings do
    // not pass as equal.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    // A library is mapped in several pieces with a line for each, so the paths go into a set to
    // count a file once. The path is what follows the last space of the line.
    QSet<QByteArray> files;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            files.insert(line.mid(line.lastIndexOf(' ') + 1));
    return int(files.size());
}

} // namespace

TEST(QmlKit, ResourceImageLoadsNoImageFormatPlugIn)
{
    // Earlier tests in the same process may have loaded plug-ins already, so only the difference
    // counts.
    const int before = imageFormatPlugins();
    ASSERT_GE(before, 0);
    QmlWindow w(R"(
import QtQuick
import Corvane
Window {
    width: 100; height: 100; visible: true
    ResourceImage { objectName: "logo"; anchors.fill: parent; source: "qrc:/corvane/brand/logo-dark.png" }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto *logo = qobject_cast<ui::ResourceImage *>(w.find("logo"));
    ASSERT_NE(logo, nullptr);
    // Proves that the picture was really read; an image that failed to load would leave the number
    // of plug-ins unchanged too.
    EXPECT_EQ(logo->sourceSize(), QSize(156, 156));
    EXPECT_EQ(imageFormatPlugins(), before) << "the PNG is read by the built-in reader alone";
}

namespace {

// A page with a button, a field and a button that can go away, under every kind of modal pop-up
// of the kit: a sheet with two buttons, a question, the range picker and the Notifier's notice.
const char *const kModalPage = R"(
import QtQuick
import QtQuick.Controls
import Corvane
Window {
    id: top
    width: 400; height: 700; visible: true
    property int presses: 0
    FocusScope {
        objectName: "page"
        anchors.fill: parent
        focus: true
        Column {
            Button { objectName: "pageButton"; text: "Край"; onClicked: top.presses++ }
            TextField { objectName: "pageField"; width: 200 }
            Loader {
                objectName: "goneLoader"
                sourceComponent: Button { objectName: "goneButton"; text: "Махни"; onClicked: top.presses++ }
            }
        }
    }
    BottomSheet {
        id: sheet
        Column {
            BusyButton { objectName: "sheetFirst"; text: "Първи" }
            BusyButton { objectName: "sheetSecond"; text: "Втори" }
        }
    }
    QuestionDialog { id: question; text: "Да изтрия ли?"; noText: "Откажи"; yesText: "Изтрий" }
    DateRangePicker {
        id: picker
        helpText: "Период"
        minimumDate: new Date(Date.UTC(2025, 0, 1))
        maximumDate: new Date(Date.UTC(2025, 2, 31))
    }
    NotifierHost { id: notice }
    function popup(kind) { return { sheet: sheet, question: question, picker: picker, notice: notice }[kind] }
    function openPopup(kind) {
        if (kind === "picker")
            picker.openWith(undefined, undefined)
        else if (kind !== "notice")
            popup(kind).open()
    }
}
)";

} // namespace

// A modal pop-up holds the keyboard while it is open: no key presses, types into or moves to the
// page under it, Tab and Shift+Tab go round its own controls, and on closing the focus is back
// where it was on the page, or on the page when that control went away meanwhile.
TEST(QmlKit, ModalPopupsHoldTheKeysAndGiveTheFocusBack)
{
    QmlWindow w(kModalPage);
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto &notifier = Notifier::instance();
    const auto popup = [&](const char *kind) {
        QVariant found;
        QMetaObject::invokeMethod(w.root.get(), "popup", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, kind));
        return found.value<QObject *>();
    };
    // The notice is raised through the Notifier and the others through the page's own function, so
    // the loops below can treat all kinds alike.
    const auto open = [&](const char *kind) {
        if (QByteArray(kind) == "notice")
            notifier.popup("Нова задача Д-104", "Доставка", "assignment", "Към задачите", [] {});
        else
            QMetaObject::invokeMethod(w.root.get(), "openPopup", Q_ARG(QVariant, kind));
        w.settle();
    };
    // Returns whether the pop-up was out of sight within five seconds; the focus is checked only
    // after that.
    const auto close = [&](const char *kind) {
        if (QByteArray(kind) == "notice")
            notifier.dismissAll();
        else
            QMetaObject::invokeMethod(popup(kind), "close");
        return QTest::qWaitFor([&] { return !popup(kind)->property("visible").toBool(); }, 5000);
    };
    const auto focused = [&] {
        QQuickItem *item = w.window->activeFocusItem();
        return item ? QStringLiteral("%1 \"%2\"").arg(item->metaObject()->className(), item->objectName()).toStdString()
                    : std::string("no item");
    };
    // Key sequences that would reach the page if the pop-up let them through. Six Tabs are more
    // than the sheet's two buttons, so the focus has to go round. Shift+Tab is sent as Backtab,
    // the key Qt reports for it.
    const struct {
        const char *name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    } presses[] = {
        {"Space", {{Qt::Key_Space, Qt::NoModifier}}},
        {"Return", {{Qt::Key_Return, Qt::NoModifier}}},
        {"Tab", {{Qt::Key_Tab, Qt::NoModifier}}},
        {"Tab, Space", {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}},
        {"Shift+Tab twice, Space",
         {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space, Qt::NoModifier}}},
        {"Tab six times",
         {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier},
          {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}}},
    };
    QQuickItem *button = w.find("pageButton");
    QQuickItem *field = w.find("pageField");
    ASSERT_TRUE(button && field);
    for (const char *kind : {"sheet", "question", "picker", "notice"}) {
        for (const auto &press : presses) {
            SCOPED_TRACE(std::string(kind) + ", " + press.name);
            // Set back in each round, so a press that leaks through is charged to the right
            // sequence.
            w.root->setProperty("presses", 0);
            // The page's button has the focus beforehand, so a Space or Return that got past the
            // pop-up would raise the counter.
            button->forceActiveFocus(Qt::TabFocusReason);
            open(kind);
            ASSERT_TRUE(popup(kind)->property("visible").toBool());
            for (const auto &[key, modifiers] : press.keys) {
                QTest::keyClick(w.window, key, modifiers);
                w.settle();
                // A sequence may press an answer and so begin to close the pop-up. From then on
                // the focus may leave it, so the check holds only while it is fully open.
                if (popup(kind)->property("opened").toBool()) // not answered and on its way out
                    EXPECT_EQ(ui::popupOf(w.window->activeFocusItem()), popup(kind)) << "the focus is on " << focused();
            }
            EXPECT_EQ(w.root->property("presses").toInt(), 0) << "the focus is on " << focused();
            // Where the keys have already closed the pop-up, there is nothing left to close, and
            // the test waits until the focus is out of it.
            if (popup(kind)->property("visible").toBool())
                ASSERT_TRUE(close(kind));
            else
                ASSERT_TRUE(QTest::qWaitFor([&] { return ui::popupOf(w.window->activeFocusItem()) == nullptr; }, 5000));
            EXPECT_EQ(w.window->activeFocusItem(), button) << "the focus is on " << focused();
        }

        SCOPED_TRACE(std::string(kind) + ", typing");
        // The text field is focused before the pop-up opens, so letters that got through would be
        // seen in its text.
        field->forceActiveFocus(Qt::TabFocusReason);
        open(kind);
        for (const char letter : {'a', 'b'})
            QTest::keyClick(w.window, letter);
        w.settle();
        EXPECT_EQ(field->property("text").toString(), QString());
        ASSERT_TRUE(close(kind));
        EXPECT_EQ(w.window->activeFocusItem(), field) << "the focus is on " << focused();

        SCOPED_TRACE(std::string(kind) + ", the control gone meanwhile");
        QQuickItem *loader = w.find("goneLoader");
        w.find("goneButton")->forceActiveFocus(Qt::TabFocusReason);
        open(kind);
        // Unloading the button while the pop-up is open takes away the item that the focus would
        // return to.
        loader->setProperty("active", false);
        w.settle();
        ASSERT_TRUE(close(kind));
        QQuickItem *page = w.find("page");
        // Either the page itself or something in it may take over; what must not happen is that
        // the focus stays outside the page.
        EXPECT_TRUE(w.window->activeFocusItem() == page || page->isAncestorOf(w.window->activeFocusItem()))
            << "the focus is on " << focused();
        // Tab has to work from there at once, or a driver with a keyboard would be stuck.
        QTest::keyClick(w.window, Qt::Key_Tab);
        w.settle();
        EXPECT_TRUE(page->isAncestorOf(w.window->activeFocusItem())) << "Tab went to " << focused();
        // Brings the button back for the next kind of pop-up.
        loader->setProperty("active", true);
        w.settle();
    }
    EXPECT_EQ(notifier.popupCount(), 0);
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// The answer of a question that has the keyboard's focus is drawn apart from the other one, in the
// light and the dark scheme.
TEST(QmlKit, FocusedAnswerOfAQuestionIsMarked)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
Window {
    width: 400; height: 400; visible: true; color: Theme.surface
    property alias question: question
    QuestionDialog { id: question; text: "Да изтрия ли картата?"; noText: "Откажи"; yesText: "Изтрий" }
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    auto &theme = ui::Theme::instance();
    // The theme is shared by the process, so the scheme found here is put back at the end.
    const bool darkBefore = theme.dark();
    QObject *question = w.root->property("question").value<QObject *>();
    // Tabs until the named answer has the focus; its picture then.
    const auto focusedOn = [&](const char *name) {
        // The focus is tested before each Tab, so an answer that already has it needs none. Four
        // presses are enough to go round two answers, and the limit ends the loop if the name is
        // never reached.
        for (int i = 0; i < 4 && !(w.window->activeFocusItem() && w.window->activeFocusItem()->objectName() == name);
             ++i) {
            QTest::keyClick(w.window, Qt::Key_Tab);
            w.settle();
        }
        EXPECT_EQ(w.window->activeFocusItem()->objectName(), QString::fromLatin1(name));
        return w.window->grabWindow();
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setDark(dark);
        QMetaObject::invokeMethod(question, "open");
        w.settle();
        const QImage no = focusedOn("questionNo");
        const QImage yes = focusedOn("questionYes");
        ASSERT_FALSE(no.isNull());
        // Both pictures show the same open dialog in the same scheme, with the focus on a
        // different answer, so equal pictures would mean that the focus is not drawn.
        EXPECT_TRUE(no != yes) << "the two answers look the same with the focus on either";
        QMetaObject::invokeMethod(question, "close");
        w.settle();
    }
    theme.setDark(darkBefore);
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}

// A press leaves the scrolling area where the driver pressed it; the keys bring what they focus
// into view, in a list inside a scrolling page too.
TEST(QmlKit, OnlyTheKeysScrollTheFocusedControlIntoView)
{
    QmlWindow w(R"(
import QtQuick
import QtQuick.Controls
import Corvane
Window {
    width: 300; height: 300; visible: true
    Flickable {
        objectName: "page"
        anchors.fill: parent
        contentHeight: 1200
        Button { objectName: "cut"; y: 280; height: 40; text: "Наполовина" }
        ListView {
            objectName: "inner"
            y: 600; width: 300; height: 100
            model: 6
            delegate: Button { objectName: "row" + index; height: 40; text: "Ред " + index }
        }
    }
    FocusInView {}
}
)");
    ASSERT_NE(w.window, nullptr) << w.warnings.join('\n').toStdString();
    QQuickItem *page = w.find("page");
    QQuickItem *cut = w.find("cut");
    ASSERT_TRUE(page && cut);
    // The button reaches from 280 to 320 in a window 300 high. The press hits the part in sight,
    // and the page must not move under the finger to show the rest.
    QTest::mouseClick(w.window, Qt::LeftButton, {}, QPoint(20, 290));
    w.settle();
    ASSERT_EQ(w.window->activeFocusItem(), cut);
    EXPECT_EQ(page->property("contentY").toReal(), 0) << "a press scrolled the page";

    // Compares only top and bottom, in the area's own coordinates, since both areas scroll
    // downwards.
    const auto inView = [&](QQuickItem *item, QQuickItem *area) {
        const QRectF shown = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
        return shown.top() >= 0 && shown.bottom() <= area->height();
    };
    QQuickItem *inner = w.find("inner");
    // The list is 100 high with rows of 40, so row 2 ends at 120 and row 3 at 160, and the list
    // has to scroll for them. It begins at 600 in a page that shows 300, so the page has to scroll
    // as well.
    for (int row = 0; row < 4; ++row) { // the last rows lie below the inner list's end
        SCOPED_TRACE(row);
        QTest::keyClick(w.window, Qt::Key_Tab);
        w.settle();
        QQuickItem *focused = w.window->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("row%1").arg(row));
        // Both checks are needed: a row can be in sight within its list while the list itself is
        // still below the page's edge.
        EXPECT_TRUE(inView(focused, inner)) << "out of the list";
        EXPECT_TRUE(inView(focused, page)) << "out of the page";
    }
    EXPECT_TRUE(w.warnings.isEmpty()) << w.warnings.join('\n').toStdString();
}
