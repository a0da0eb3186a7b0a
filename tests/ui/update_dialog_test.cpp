/*
 * Checks the update dialog's model against a fake URL opener, then the real QML dialog for colour
 * contrast and the layout of its notes, and last how window states become app states. A model is
 * built from a release, a forced flag, a put-off callback and the opener; the tests call update,
 * later or dismiss and read back the texts, the links handed over and the closed signal. Language
 * and theme are shared by the whole process and the other tests expect Bulgarian texts, so a test
 * that changes one sets it again before it ends.
 */
#include "fake_url_opener.h"
#include "i18n/lang.h"
#include "test_support.h"
#include "ui/update_dialog_host.h"
#include "ui/color_scheme.h"
#include "ui/theme.h"
#include "ui/update_dialog_model.h"
#include "ui/window_lifecycle.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::ui::UpdateDialogModel;

namespace {

// The action picks the icon, the store line and the links that are tried; the channel is the same
// for all releases here. A "download" release therefore has an empty store line although its
// channel names the store. Notes stay unset, and a test that needs them fills them in.
AppRelease releaseOf(QString action, std::optional<QString> appUrl = std::nullopt,
                     QString url = QStringLiteral("https://example.com/get"))
{
    AppRelease r;
    r.version = QStringLiteral("1.8.0");
    r.build = 58;
    r.url = std::move(url);
    r.appUrl = std::move(appUrl);
    r.action = std::move(action);
    r.channel = QStringLiteral("microsoft_store");
    return r;
}

} // namespace

TEST(UpdateDialog, TextsOfAPlainAndAForcedRelease)
{
    fakes::FakeUrlOpener opener;
    AppRelease r = releaseOf(QStringLiteral("download"));
    // Blanks on both sides and a line break, to show that the model trims the notes down to the
    // bare word.
    r.notes = QStringLiteral("  Поправки\n ");
    UpdateDialogModel plain(r, false, {}, opener);
    EXPECT_EQ(plain.title(), "Нова версия 1.8.0");
    EXPECT_EQ(plain.lead(), "Има по-нова версия на приложението.");
    EXPECT_EQ(plain.storeLine(), "");
    EXPECT_EQ(plain.notes(), "Поправки");
    EXPECT_TRUE(plain.hasNotes());
    EXPECT_TRUE(plain.laterVisible());
    EXPECT_EQ(plain.updateIcon(), "system_update");

    r.notes = QStringLiteral(" \n\t ");
    // Forced swaps the lead text and takes the "later" button away; the rest of the release is the
    // same as above.
    UpdateDialogModel forced(r, true, {}, opener);
    EXPECT_EQ(forced.lead(), "Има нова версия – трябва да обновиш приложението.");
    EXPECT_FALSE(forced.hasNotes()) << "notes of only blanks show no notes area";
    EXPECT_FALSE(forced.laterVisible());
}

TEST(UpdateDialog, LaterPutsOffAndClosesButAForcedOneStays)
{
    fakes::FakeUrlOpener opener;
    // Both models below count into this one variable, so a value still at 1 after the forced part
    // proves that its callback did not run.
    int putOff = 0;
    UpdateDialogModel plain(releaseOf(QStringLiteral("download")), false, [&] { ++putOff; }, opener);
    QSignalSpy closed(&plain, &UpdateDialogModel::closed);
    plain.later();
    EXPECT_EQ(putOff, 1);
    EXPECT_EQ(closed.size(), 1);

    UpdateDialogModel forced(releaseOf(QStringLiteral("download")), true, [&] { ++putOff; }, opener);
    QSignalSpy forcedClosed(&forced, &UpdateDialogModel::closed);
    forced.later();
    // Closing by dismiss must be held back just like "later", or a forced release could be left
    // that way.
    forced.dismiss();
    EXPECT_EQ(putOff, 1);
    EXPECT_EQ(forcedClosed.size(), 0);
}

TEST(UpdateDialog, StoreTriesTheStoreLinkThenThePageAndStaysOpen)
{
    fakes::FakeUrlOpener opener;
    // The fake refuses this link but still records the attempt, which is why it appears in the
    // opened list below.
    opener.refused << QStringLiteral("https://store.example/app");
    UpdateDialogModel dialog(releaseOf(QStringLiteral("store"), QStringLiteral("https://store.example/app")), true, {},
                             opener);
    EXPECT_EQ(dialog.storeLine(), "Новата версия е в Microsoft Store.");
    EXPECT_EQ(dialog.updateIcon(), "shop");
    QSignalSpy closed(&dialog, &UpdateDialogModel::closed);
    dialog.update();
    // The order matters: the store link goes first, and the page follows because the first was
    // refused. One success is enough, so no error is shown.
    EXPECT_EQ(opener.opened, QStringList({"https://store.example/app", "https://example.com/get"}));
    EXPECT_TRUE(dialog.storeOpened());
    EXPECT_EQ(dialog.storeLine(), "Обнови от Microsoft Store и пусни приложението пак.");
    EXPECT_EQ(dialog.error(), "");
    // The dialog stays open after the store opens, and its line now tells the user to update there
    // and start the app again.
    EXPECT_EQ(closed.size(), 0);
}

TEST(UpdateDialog, OnlyAbsoluteWebLinksOpen)
{
    // "handed" is what reaches the opener. An empty list means the model turned the link down
    // itself, before any attempt to open it.
    struct Case {
        const char *action;
        std::optional<QString> appUrl;
        QString url;
        QStringList handed;
        const char *error;
    };
    const Case cases[] = {
        {"download", std::nullopt, "file:///tmp/x", {}, "Не успях да отворя връзката."},
        {"install", std::nullopt, "/relative/x", {}, "Не успях да отворя връзката."},
        {"download", std::nullopt, "HTTPS://example.com/x", {"https://example.com/x"}, ""},
        {"store", QStringLiteral("ms-windows-store://pdp/?id=1"), "javascript:alert(1)", {}, "Не успях да отворя Microsoft Store."},
        {"store", std::nullopt, "http://example.com/x", {"http://example.com/x"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // A fresh opener for every case, so its list holds this case's links alone.
        fakes::FakeUrlOpener opener;
        UpdateDialogModel dialog(releaseOf(QString::fromUtf8(c.action), c.appUrl, c.url), true, {}, opener);
        dialog.update();
        EXPECT_EQ(opener.opened, c.handed);
        EXPECT_EQ(dialog.error(), QString::fromUtf8(c.error));
        // A failed link offers "По-късно" even on a forced release.
        EXPECT_EQ(dialog.laterVisible(), !dialog.error().isEmpty());
    }
}

TEST(UpdateDialog, EnglishTexts)
{
    test::Sandbox sandbox;
    Lang::instance().set(Lang::kEnglish);
    fakes::FakeUrlOpener opener;
    UpdateDialogModel dialog(releaseOf(QStringLiteral("store")), false, {}, opener);
    EXPECT_EQ(dialog.title(), "New version 1.8.0");
    EXPECT_EQ(dialog.laterLabel(), "Later");
    EXPECT_EQ(dialog.updateLabel(), "UPDATE");
    // Later tests in the same process compare Bulgarian texts and would fail if English stayed
    // set.
    Lang::instance().set(Lang::kBulgarian);
}

// The line that says the link could not be opened reads on the dialog's card in every scheme.
TEST(UpdateDialog, TheErrorReadsOnTheCardInEveryScheme)
{
    fakes::FakeUrlOpener opener;
    // A refused page link is the way to get an error text into the model, which the contrast check
    // needs.
    opener.refused << QStringLiteral("https://example.com/get");
    UpdateDialogModel model(releaseOf(QStringLiteral("download")), false, {}, opener);
    model.update();
    ASSERT_FALSE(model.error().isEmpty());

    QQmlEngine engine;
    // The Corvane module sits in the resources under this path; without it the import in the
    // source below is not found.
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Corvane\nUpdateDialog { width: 480; height: 640 }", QUrl());
    // The caller owns the created object. It is declared after the model and the engine, so it is
    // destroyed before both of them.
    std::unique_ptr<QObject> dialog(component.create());
    ASSERT_NE(dialog, nullptr) << component.errorString().toStdString();
    dialog->setProperty("model", QVariant::fromValue(&model));
    auto *error = dialog->findChild<QObject *>("error");
    auto *card = dialog->findChild<QObject *>("card");
    ASSERT_TRUE(error && card);
    EXPECT_EQ(error->property("text").toString(), model.error());
    ui::Theme &theme = ui::Theme::instance();
    // OLED is a variant of dark, so its row sets both flags.
    for (const auto &[scheme, dark, oled] : {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
                                             std::tuple{"oled", true, true}}) {
        theme.setDark(dark);
        theme.setOled(oled);
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(ui::contrastRatio(error->property("color").value<QColor>(), card->property("color").value<QColor>()), 4.5)
            << scheme;
    }
    // Leaves the shared theme dark and without OLED, whichever scheme the loop ended on.
    theme.setOled(false);
    theme.setDark(true);
}

// The notes read as plain text in every size: they wrap to the area's width, so nothing scrolls
// sideways and no sideways bar lies over their last line; only notes taller than the area scroll,
// with their bar always shown.
TEST(UpdateDialog, TheNotesWrapAndScrollOnlyDownwards)
{
    fakes::FakeUrlOpener opener;
    // Six repeats make one line too long for the area, so it has to wrap; twenty lines are taller
    // than the area in all three sizes.
    const struct {
        const char *what;
        QString notes;
        bool scrolls;
    } notes[] = {
        {"three short lines", QStringLiteral("• По-бързо зареждане на картите\n• Нов изглед на тахографа\n• Поправки при свързване"), false},
        {"one long line", QStringLiteral("• ") + QStringLiteral("Поправки при свързване с тахографа ").repeated(6), false},
        {"many lines", QStringLiteral("• Поправки при свързване\n").repeated(20), true},
    };
    // A wide, a narrow and a low window: the narrow one tests wrapping most, the low one the
    // height.
    for (const QSize size : {QSize(1280, 800), QSize(400, 800), QSize(800, 480)}) {
        for (const auto &n : notes) {
            SCOPED_TRACE(QStringLiteral("%1×%2, %3").arg(size.width()).arg(size.height()).arg(n.what).toStdString());
            AppRelease release = releaseOf(QStringLiteral("download"));
            release.notes = n.notes;
            UpdateDialogModel model(release, false, {}, opener);
            QQmlEngine engine;
            engine.addImportPath("qrc:/qt/qml");
            QQmlComponent component(&engine);
            component.setData(QStringLiteral("import QtQuick\nimport Corvane\nUpdateDialog { width: %1; height: %2 }")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .toUtf8(),
                              QUrl());
            std::unique_ptr<QObject> dialog(component.create());
            ASSERT_NE(dialog, nullptr) << component.errorString().toStdString();
            dialog->setProperty("model", QVariant::fromValue(&model));
            auto *area = dialog->findChild<QQuickItem *>("notes");
            ASSERT_NE(area, nullptr);
            QQuickItem *across = nullptr, *down = nullptr;
            // The bars are told apart by class name and orientation, because the scroll bar's C++
            // class is private to Qt Quick Controls.
            for (QQuickItem *child : area->childItems())
                if (child->inherits("QQuickScrollBar"))
                    (child->property("orientation").toInt() == Qt::Horizontal ? across : down) = child;
            ASSERT_TRUE(across && down);
            // Half a pixel of slack absorbs fractional text widths.
            EXPECT_LE(area->property("contentWidth").toReal(), area->property("availableWidth").toReal() + 0.5)
                << "the notes scroll sideways";
            // A bar's size is the visible share of the content, so 1.0 means that everything fits.
            EXPECT_TRUE(across->property("size").toReal() >= 1.0 || across->property("policy").toInt() == 1) // AlwaysOff
                << "a sideways bar can show over the notes";
            const bool tall = area->property("contentHeight").toReal() > area->property("availableHeight").toReal() + 0.5;
            EXPECT_EQ(tall, n.scrolls);
            // AlwaysOn while they scroll, else AlwaysOff: a bar that may show over notes that fit reads as a mark on them.
            EXPECT_EQ(down->property("policy").toInt(), n.scrolls ? 2 : 1) << "the bar down shows exactly while they scroll";
        }
    }
}

TEST(WindowLifecycle, StatesOfTheWindow)
{
    using ui::WindowLifecycle;
    // A minimized or hidden window is paused whatever the active flag says; for a visible one the
    // flag decides between resumed and inactive.
    EXPECT_EQ(WindowLifecycle::stateFor(QWindow::Minimized, false), AppState::paused);
    EXPECT_EQ(WindowLifecycle::stateFor(QWindow::Hidden, true), AppState::paused);
    EXPECT_EQ(WindowLifecycle::stateFor(QWindow::Windowed, true), AppState::resumed);
    EXPECT_EQ(WindowLifecycle::stateFor(QWindow::Maximized, false), AppState::inactive);
    EXPECT_EQ(WindowLifecycle::stateFor(QWindow::FullScreen, true), AppState::resumed);
}

TEST(WindowLifecycle, LeavingPassesThroughHiddenAndTheWindowGoneIsDetached)
{
    ui::WindowLifecycle lifecycle(AppState::resumed);
    QList<AppState> seen;
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, [&](AppState s) { seen << s; });
    auto *window = new QWindow;
    window->resize(200, 100);
    window->show();
    lifecycle.attach(window);
    // Drops whatever showing and attaching reported, so the next list holds the states of hiding
    // alone.
    seen.clear();
    window->hide();
    EXPECT_EQ(seen, (QList<AppState>{AppState::hidden, AppState::paused}));
    seen.clear();
    // The lifecycle outlives its window here and has to report the loss by itself, once.
    delete window;
    EXPECT_EQ(seen, QList<AppState>{AppState::detached});
}
