/*
 * Runs the card page's view model against a simulated tachograph, a fake server and a test clock,
 * and checks the texts, flags and lists that a view would read from it. A test opens a page with
 * openHub, changes the simulated side and pumps until a condition holds, so a wait passes in fake
 * time. Downloads and refreshes are started as tasks and watched through their done flag while
 * they run. The later tests let the week roll over under an open page, and check the files model
 * alone over a store of its own.
 */
#include "card_hub_fixture.h"
#include "tacho/vdo_protocol.h"
#include "ui/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

using CardHubModelTest = CardHubFixture;

// Nothing here asks for the upload: the stored file goes out by itself while time is pumped, and
// the row and the subtitle follow.
TEST_F(CardHubModelTest, ADownloadShowsItsProgressItsFileAndTheUpload)
{
    vm = openHub();
    ASSERT_TRUE(settled());
    EXPECT_EQ(vm->title(), "Карта на водача");
    EXPECT_EQ(vm->subtitle(), "Данните до 04.03.2025 20:00");
    EXPECT_EQ(tile(*vm, 0, "value"), "21 ч");
    EXPECT_EQ(tile(*vm, 1, "value"), "1");
    EXPECT_EQ(tile(*vm, 2, "value"), "Нищо");
    EXPECT_EQ(tile(*vm, 3, "note"), "държава · 12 345 км");
    EXPECT_TRUE(vm->canDownload());
    EXPECT_FALSE(vm->hintIsError());

    QStringList progress;
    // The context object of the connection. It is declared after progress, so it is destroyed
    // first and the lambda can't run on a dead list.
    QObject listening;
    // The signal also comes for changes other than progress, so a text is kept only during the
    // download and only when it differs from the last one.
    QObject::connect(vm.get(), &CardHubViewModel::updated, &listening, [&] {
        if (vm->downloading() && (progress.isEmpty() || progress.last() != vm->progress()))
            progress << vm->progress();
    });
    // The task runs up to its first wait inside begin, so the page counts as downloading before
    // any time has passed.
    auto run = test::begin(vm->downloadTask());
    EXPECT_TRUE(vm->downloading());
    EXPECT_FALSE(vm->canDownload());
    ASSERT_TRUE(pump([&] { return run->done; }, 15min));
    // Only a lower bound: how many distinct texts are seen depends on how often the page updates,
    // while the first and the last are known.
    ASSERT_GE(progress.size(), 5) << progress.join(" | ").toStdString();
    EXPECT_EQ(progress.first(), "Сваля се… 0 KB");
    EXPECT_EQ(progress.last(), "Сваля се… 26 KB");
    EXPECT_TRUE(vm->done().startsWith("Готово: C_")) << vm->done().toStdString();
    EXPECT_TRUE(vm->done().endsWith(".DDD"));
    // A slash would mean that the line shows a path and not the bare file name.
    EXPECT_FALSE(vm->done().contains('/'));
    EXPECT_EQ(vm->error(), "");
    ASSERT_TRUE(vm->hasFiles());
    EXPECT_EQ(vm->filesTitle(), "Свалени файлове (1)");
    const auto firstSubtitle = [&] {
        return vm->files()->data(vm->files()->index(0), ui::cardhub::CardFilesModel::SubtitleRole).toString();
    };
    // The download's task ends once the file is stored and doesn't wait for the upload, so the row
    // is still unsent here.
    EXPECT_TRUE(firstSubtitle().endsWith("чака интернет"));
    ASSERT_TRUE(pump([&] { return vm->filesAllSent(); }, 2min));
    EXPECT_TRUE(firstSubtitle().endsWith("на сървъра"));
    EXPECT_EQ(vm->subtitle(), "Данните до 05.03.2025 10:00"); // the upload's newer analysis
    // The trace is kept after a success too, not only after a failure.
    EXPECT_FALSE(files.lastTrace().isEmpty());
}

TEST_F(CardHubModelTest, EachFailureHasItsText)
{
    vm = openHub();
    ASSERT_TRUE(settled());
    // Each fault is set on the running tachograph just before its download. The last one counts
    // from what was already sent, so earlier traffic doesn't use up its 204 sub-messages: 51,204
    // bytes in 204 sub-messages are 251 each, and 51,204 / 1024 shows as 50 KB.
    const struct {
        const char *name;
        std::function<void(fakes::SimulatedTachograph &)> fault;
        const char *text;
    } cases[] = {
        {"refused now", [](auto &t) { t.refuseCard = 0x22; }, "Тахографът отказа сега."},
        {"refused out of range", [](auto &t) { t.refuseCard = 0x31; }, "Тахографът отказа: out of range"},
        {"silence at start", [](auto &t) { t.silentDownloadRequests = 3; }, "Тахографът не отговори."},
        // The tachograph stays silent after this one.
        {"silence after 51,204 bytes", [](auto &t) { t.silentAfterSubMessages = t.subMessagesSent + 204; },
         "Тахографът спря да праща картата при 50 KB. Опитай пак."},
    };
    // 60 KB are 61,440 bytes, more than the 51,204 of the last case, so the silence falls inside
    // the transfer and not after its end.
    tacho.cards[1] = fakes::CardImageBuilder().size(60 * 1024).build();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case starts only with the link up and the button on again; otherwise the download
        // could fail for a reason left over from the case before.
        ASSERT_TRUE(pump([&] { return service->link() == tacho::TachoLink::connected && vm->canDownload(); }));
        c.fault(tacho);
        EXPECT_TRUE(downloadError().startsWith(QString::fromUtf8(c.text))) << vm->error().toStdString();
        EXPECT_EQ(vm->done(), "");
        // The tachograph is shared by the cases, so each fault is taken back by hand. Here -1
        // means no limit, while 0 would mean silence from the first sub-message.
        tacho.silentAfterSubMessages = -1;
        tacho.silentDownloadRequests = 0;
        tacho.refuseCard = 0;
    }
}

TEST_F(CardHubModelTest, ACardThatNeverComesHasItsText)
{
    vm = openHub();
    // With no sub-message sent there is no size to name, so this text differs from the one for a
    // transfer that stops halfway.
    tacho.silentAfterSubMessages = 0;
    EXPECT_EQ(downloadError(), "Тахографът не започна да праща картата. Опитай пак.");
}

// The running download belongs to the service, so both pages show it; its result goes to the page
// that asked for it, and only while that page is open.
TEST_F(CardHubModelTest, ASecondDownloadIsRefusedAndAClosedPageTakesNoResult)
{
    vm = openHub();
    auto other = openHub(); // another page of the same service
    auto first = test::begin(other->downloadTask());
    // Waits until data is really flowing, so the second request meets a download under way. The
    // count has no value while none is known, hence the zero.
    ASSERT_TRUE(pump([&] { return service->downloadBytes().value_or(0) > 2000; }));
    EXPECT_TRUE(vm->downloading()); // shown here too
    EXPECT_FALSE(vm->canDownload());
    EXPECT_EQ(downloadError(), "Свалянето не стана: Свалянето вече върви");
    other->close();
    // The task of the closed page still runs to its end; it just leaves no text on the page.
    ASSERT_TRUE(pump([&] { return first->done; }, 15min));
    EXPECT_EQ(other->done(), "");
    EXPECT_EQ(other->error(), "");
    EXPECT_EQ(files.files().size(), 1); // the download itself went on in the service
}

// slot() joins two things, the user's choice and whether the switch is there: the choice of 2
// counts only while a second card is in.
TEST_F(CardHubModelTest, TheSlotSwitchFollowsTheSecondCard)
{
    vm = openHub();
    EXPECT_FALSE(vm->slotSwitch());
    tacho.card2 = true;
    tacho.driver2Surname = QStringLiteral("GEORGIEV");
    ASSERT_TRUE(pump([&] { return vm->slotSwitch(); }));
    EXPECT_EQ(vm->slotOptions().at(0).toMap()["label"].toString(), service->driver1().value_or("?"));
    // The switch can appear before the second driver's name is read, so the expected label falls
    // back to the page's own words for that case.
    EXPECT_EQ(vm->slotOptions().at(1).toMap()["label"].toString(), service->driver2().value_or("Водач 2"));
    vm->chooseSlot(2);
    EXPECT_EQ(vm->slot(), 2);
    tacho.card2 = false;
    ASSERT_TRUE(pump([&] { return !vm->slotSwitch(); }));
    EXPECT_EQ(vm->slot(), 1); // a download now takes slot 1
    tacho.card2 = true;
    ASSERT_TRUE(pump([&] { return vm->slotSwitch(); }));
    EXPECT_EQ(vm->slot(), 2); // the choice comes back with the switch
}

TEST_F(CardHubModelTest, AnEmptySlotTurnsTheButtonOffAnUnknownCardStateLeavesItOn)
{
    vm = openHub();
    tacho.card1 = false;
    // Comparing the optional with false holds only for a known empty slot; an unknown state has no
    // value and doesn't end this wait.
    ASSERT_TRUE(pump([&] { return service->card1() == false; }));
    EXPECT_FALSE(vm->canDownload());
    // A refused read makes the state unknown instead of empty. The page then leaves the decision
    // to the download itself.
    tacho.refuse(tacho::did::card1, 0x31);
    ASSERT_TRUE(pump([&] { return !service->card1().has_value(); }));
    EXPECT_TRUE(vm->canDownload());
}

TEST_F(CardHubModelTest, OpeningFetchesTravelOnlyWhenNoneIsHeldAndAPullRefreshesAllFour)
{
    vm = openHub();
    ASSERT_TRUE(settled());
    EXPECT_EQ(server.count("GET", kTravel), 1);
    auto second = openHub();
    quiet(); // its reload runs through
    EXPECT_EQ(server.count("GET", kTravel), 1);

    // The counts are taken only when no request is under way, or a late one would be added to
    // those of the pull.
    quiet();
    const int analyses = server.count("GET", kAnalysis), infringements = server.count("GET", kInfringements),
              compensations = server.count("GET", kCompensations), travels = server.count("GET", kTravel);
    auto pull = test::begin(vm->refreshTask());
    EXPECT_TRUE(vm->refreshing());
    ASSERT_TRUE(pump([&] { return pull->done; }));
    EXPECT_FALSE(vm->refreshing());
    EXPECT_EQ(server.count("GET", kAnalysis), analyses + 1) << received().join(" ").toStdString();
    EXPECT_EQ(server.count("GET", kInfringements), infringements + 1);
    EXPECT_EQ(server.count("GET", kCompensations), compensations + 1);
    EXPECT_EQ(server.count("GET", kTravel), travels + 1);
}

TEST_F(CardHubModelTest, CopyingTheTraceJoinsItsLines)
{
    vm = openHub();
    tacho.refuseCard = 0x22;
    // A refused download is enough to fill the trace; no card has to be transferred for it.
    ASSERT_FALSE(downloadError().isEmpty());
    QString message;
    QObject listening;
    QObject::connect(&ui::Navigator::instance(), &ui::Navigator::messageRequested, &listening, [&](const QString &t) { message = t; });
    vm->copyTrace();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), files.lastTrace().join('\n'));
    EXPECT_EQ(message, "Подробностите са копирани");
}

// A card analysed on Friday 17.01.2025 (its week from Monday 13.01: two ten-hour days, 40 h driven,
// 80 h in the two weeks), and the page left open, in the clock's zone, across the week's end at
// Monday 00:00 UTC and the next one. This week's figures are never an earlier week's: the page
// changes when the week rolls, and a page opened anew shows the same.
class CardHubWeekRoll : public CardHubFixture, public ::testing::WithParamInterface<const char *> {};

TEST_P(CardHubWeekRoll, ThisWeeksFiguresAreNeverAnEarlierWeeks)
{
    // The zone moves local midnight but not the week's end. In January Sofia is two hours ahead of
    // UTC, so its Monday begins on Sunday at 22:00 UTC.
    sandbox.clock.setLocalZone(QTimeZone(GetParam()));
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 1, 17), QTime(16, 0), QTimeZone::utc())));
    // This answer stands for every later request, so a page opened anew gets the same Friday
    // analysis and has to see for itself that its week is over.
    server.on("GET", kAnalysis,
              Reply::json(Json{{"analysis",
                                {{"as_of", "2025-01-17T15:30:00Z"},
                                 {"week", {{"start", "2025-01-13"}, {"driving_min", 2400}, {"extended_days", {"2025-01-14", "2025-01-16"}}}},
                                 {"two_week_driving_min", 4800}}}}));
    vm = openHub();
    ASSERT_TRUE(settled());
    // Nothing but the clock wakes the page from here on: no tachograph, no new analysis.
    service.reset();

    // What the page shows: the activities tile's value, then the week card's values, as the page
    // last told its view.
    QStringList shown;
    // A row's colour is joined to its value, so one string such as "2 / 2 [error]" checks both; a
    // row without a colour gives the bare value.
    const auto look = [&] {
        QStringList out{tile(*vm, 0, "value")};
        for (const QVariant &row : vm->weekRows()) {
            const QVariantMap r = row.toMap();
            const QString color = r.value("color").toString();
            out << r.value("value").toString() + (color.isEmpty() ? QString() : " [" + color + "]");
        }
        return out;
    };
    QObject listening;
    // Reads the page once and then only on updated(). A figure that changes without the signal
    // leaves shown stale and fails the check.
    const auto follow = [&] {
        shown = look();
        QObject::connect(vm.get(), &CardHubViewModel::updated, &listening, [&] { shown = look(); });
    };
    follow();
    // 2400 minutes are 40 h and 4800 are 80 h. After one roll this week is 0 and the two weeks
    // hold only last week's 40 h; after the second roll that drops out too.
    const QStringList week3 = {"40 ч", "2 / 2 [error]", "0 / 3", "40 ч / 56 ч", "80 ч / 90 ч"};
    const QStringList week4 = {"0 мин", "0 / 2", "0 / 3", "0 мин / 56 ч", "40 ч / 90 ч"};
    const QStringList week5 = {"0 мин", "0 / 2", "0 / 3", "0 мин / 56 ч", "0 мин / 90 ч"};
    ASSERT_EQ(shown, week3);

    const QDateTime monday(QDate(2025, 1, 20), QTime(0, 0), QTimeZone::utc());
    const struct {
        const char *name;
        QDateTime at;
        bool reopen;
        QStringList want;
    } moments[] = {
        {"Sunday 23:59 UTC (Monday already in Sofia)", monday.addSecs(-60), false, week3},
        {"the week's end", monday, false, week4},
        {"Monday 02:01 UTC", monday.addSecs(2 * 3600 + 60), false, week4},
        {"opened anew on Wednesday", monday.addDays(2), true, week4},
        {"the next week's end", monday.addDays(7), false, week5},
        {"opened anew a minute later", monday.addDays(7).addSecs(60), true, week5},
    };
    for (const auto &m : moments) {
        SCOPED_TRACE(m.name);
        // The step is the distance from the clock's present time, so the moments must stand in
        // rising order.
        test::advanceInHours(sandbox.clock, fromDateTime(m.at) - sandbox.clock.now());
        if (m.reopen) {
            // The old page lives until the new one is assigned, so it is cut off first and nothing
            // it still emits lands in shown.
            QObject::disconnect(vm.get(), nullptr, &listening, nullptr);
            vm = openHub();
            quiet();
            follow();
        }
        EXPECT_EQ(shown, m.want);
    }
}

// The suffix is spelled out because a googletest name can't hold the slash of "Europe/Sofia".
INSTANTIATE_TEST_SUITE_P(Zones, CardHubWeekRoll, ::testing::Values("Europe/Sofia", "UTC"),
                         [](const auto &info) { return std::string(info.param == std::string("UTC") ? "Utc" : "Sofia"); });

} // namespace

namespace {

QCoro::Task<void> addCard(tacho::TachoFiles &files, QByteArray image)
{
    // The image is a by-value parameter, so it lives in the coroutine's frame across a wait; the
    // store is a reference and must outlive the task.
    co_await files.add(tacho::CardImage(image), 1);
}

} // namespace

// The files card's rows follow the store row by row: each file the server took changes its own
// row, a download adds one at the top, and only a load starts the list anew.
TEST(CardFilesModel, ARowChangesWhenItsFileIsSentAndADownloadAddsOneAtTheTop)
{
    test::Sandbox sandbox;
    tacho::TachoFiles files(sandbox.clock, [](const QString &) {});
    ui::cardhub::CardFilesModel model(files);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The hour between the files gives each its own time. The newest stands first, so VERA is row
    // 0 and ANNA row 2.
    for (const char *holder : {"ANNA", "BORIS", "VERA"}) {
        ASSERT_TRUE(begin(addCard(files, fakes::CardImageBuilder().holder(holder, "X").build()))->done);
        sandbox.clock.advance(1h);
    }
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(inserts.size(), 3);
    auto at = [&](int row, int role) { return model.data(model.index(row), role); };
    using Role = ui::cardhub::CardFilesModel;
    EXPECT_EQ(at(0, Role::TitleRole).toString(), "VERA X");
    EXPECT_EQ(at(2, Role::TitleRole).toString(), "ANNA X");
    EXPECT_TRUE(at(1, Role::SubtitleRole).toString().endsWith("чака интернет"));

    changes.clear();
    int sentAtChange = 0;
    // Runs inside the signal: each change covers a single row, and the model must already say
    // "sent" by then, as a view reads the row again at that moment.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &from, const QModelIndex &to) {
        EXPECT_EQ(from, to);
        EXPECT_TRUE(model.data(from, Role::SentRole).toBool());
        ++sentAtChange;
    });
    // Setting an uploader sends the waiting files at once. This one never suspends, so all three
    // changes have arrived by the next line; an empty JSON object is enough for a file to count as
    // sent.
    files.setUploader([](tacho::TachoFile, tacho::FormFields) -> QCoro::Task<std::optional<Json>> {
        co_return Json::object();
    });
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(sentAtChange, 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(changes[row][0].value<QModelIndex>().row(), row);
    EXPECT_TRUE(at(1, Role::SubtitleRole).toString().endsWith("на сървъра"));
    files.setUploader({});

    ASSERT_TRUE(begin(addCard(files, fakes::CardImageBuilder().holder("GALYA", "X").build()))->done);
    ASSERT_EQ(inserts.size(), 4);
    // The arguments of rowsInserted are the parent, the first row and the last row, so 0 and 0
    // mean a single row at the top.
    EXPECT_EQ(inserts.last()[1].toInt(), 0);
    EXPECT_EQ(inserts.last()[2].toInt(), 0);
    EXPECT_EQ(at(0, Role::TitleRole).toString(), "GALYA X");
    // A reset would make a view drop its rows and build them all again.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(model.count(), 4);
}
