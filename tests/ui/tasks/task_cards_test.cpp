/*
 * Checks the functions that turn task, stop and message models into the variant maps and rows the
 * task pages show, with no window or server. Small builders make models holding little more than
 * the fields a case needs, and two helpers flatten returned rows into string lists, so that a
 * whole column is compared at once, order included. The expected texts are Bulgarian literals and
 * no test here selects a language, so they depend on the one in force during the run.
 */
#include "ui/tasks/task_cards.h"

#include "core/fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::tasks;

namespace {

// The position equals the id, so stops numbered 1, 2, 3 also come in that order within a task.
StopModel stop(std::int64_t id, const char *type, const char *status)
{
    StopModel s;
    s.id = id;
    s.position = id;
    s.type = QString::fromLatin1(type);
    s.status = QString::fromLatin1(status);
    return s;
}

// Every task gets the same title, so tests tell tasks apart by id, number or stops.
TaskModel task(std::int64_t id, const char *status, QList<StopModel> stops = {})
{
    TaskModel t;
    t.id = id;
    t.title = QStringLiteral("Доставка");
    t.status = QString::fromLatin1(status);
    t.stops = std::move(stops);
    return t;
}

// Sets the type alone. That such a document counts as mandatory in the done check comes from the
// defaults of `Requirement`.
Requirement required(const char *type)
{
    Requirement r;
    r.documentType = QString::fromLatin1(type);
    return r;
}

// A null `type` stands for a file sent without a document type; its chip then has to show `name`.
Attachment attached(std::optional<QString> type, const char *name)
{
    return Attachment{std::move(type), QString::fromUtf8(name)};
}

QStringList kinds(const QVariantList &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.toMap().value("kind").toString();
    return out;
}

// A row without `key` gives an empty string instead of being dropped, so positions still match the
// rows. Booleans come out as "true" and "false", which is why the tests compare flags as text.
QStringList field(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}

} // namespace

TEST(TaskRows, ProgressEmptyTextAndTheCompletedHeading)
{
    struct Case {
        const char *name;
        QList<TaskModel> tasks;
        bool loading;
        QStringList kinds;
    };
    // Loading shows only while there are no cards. Closed tasks alone still get the "empty" row
    // above their heading, because that row is about open tasks.
    const Case cases[] = {
        {"first load", {}, true, {"progress"}},
        {"loaded, nothing", {}, false, {"empty"}},
        {"only completed", {task(1, "completed"), task(2, "cancelled")}, false, {"empty", "heading", "card", "card"}},
        {"reloading keeps the cards", {task(1, "accepted")}, true, {"card"}},
        {"open first, closed after", {task(1, "completed"), task(2, "assigned")}, false, {"card", "heading", "card"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantList rows = taskRows(c.tasks, c.loading);
        EXPECT_EQ(kinds(rows), c.kinds);
    }
    // The completed task is passed first, yet row 0 must be the card of task 2 and row 1 the
    // heading: open tasks move up whatever the input order.
    const QVariantList rows = taskRows({task(1, "completed"), task(2, "assigned")}, false);
    EXPECT_EQ(rows[0].toMap()["card"].toMap()["id"].toLongLong(), 2);
    EXPECT_EQ(rows[1].toMap()["text"].toString(), QStringLiteral("Завършени (7 дни)"));
    EXPECT_EQ(taskRows({}, false)[0].toMap()["text"].toString(), QStringLiteral("Няма активни задачи"));
}

TEST(TaskCard, PlatesLineCurrentStopAndProgress)
{
    // Stop 1 is done, so stop 2 is the current one. Its type is unknown on purpose: the raw "xyz"
    // must lead the line and the icon must fall back to "place".
    TaskModel t = task(1, "in_progress", {stop(1, "load", "done"), stop(2, "xyz", "pending"), stop(3, "unload", "pending")});
    t.number = QStringLiteral("T-1");
    t.vehiclePlate = QStringLiteral("CA1234AB");
    t.trailerPlate = QStringLiteral("CB1111XX");
    t.stops[1].name = QStringLiteral("Склад");
    t.stops[1].address = QStringLiteral("ул. 1");
    QVariantMap card = taskCard(t);
    EXPECT_EQ(card["plates"].toString(), QStringLiteral("T-1 · CA1234AB · CB1111XX"));
    EXPECT_EQ(card["stopLine"].toString(), QStringLiteral("xyz: Склад"));
    EXPECT_EQ(card["stopIcon"].toString(), QStringLiteral("place"));
    EXPECT_EQ(card["progress"].toString(), QStringLiteral("Точки: 1/3"));
    EXPECT_EQ(card["status"].toString(), QStringLiteral("В процес"));

    // A trailer alone makes no plates line; all stops finished: no current stop.
    t.number.reset();
    t.vehiclePlate.reset();
    // A skipped stop counts as finished like a done one: done, skipped, done gives 3/3.
    t.stops[1].status = QStringLiteral("skipped");
    t.stops[2].status = QStringLiteral("done");
    card = taskCard(t);
    EXPECT_EQ(card["plates"].toString(), QString());
    EXPECT_EQ(card["stopLine"].toString(), QString());
    EXPECT_EQ(card["progress"].toString(), QStringLiteral("Точки: 3/3"));

    // The address stands in for a missing name; the type's label leads.
    t.stops[2] = stop(3, "unload", "pending");
    // The replaced stop is pending and has no name, and the two before it are finished, so it
    // becomes the current stop.
    t.stops[2].address = QStringLiteral("Русе");
    EXPECT_EQ(taskCard(t)["stopLine"].toString(), QStringLiteral("Разтоварване: Русе"));
    EXPECT_EQ(taskCard(t)["stopIcon"].toString(), QStringLiteral("arrow_downward"));
}

// The plate is passed in both cases, but only the company driver's question names it.
TEST(LeaveQuestion, PersonalAccountAndCompanyDriver)
{
    const QVariantMap personal = leaveQuestion(true, QStringLiteral("CA1234AB"));
    EXPECT_EQ(personal["text"].toString(), QStringLiteral("Смени камиона? После избираш друг от гаража."));
    EXPECT_EQ(personal["noText"].toString(), QStringLiteral("Не"));
    EXPECT_EQ(personal["yesText"].toString(), QStringLiteral("Смени"));
    const QVariantMap driver = leaveQuestion(false, QStringLiteral("CA1234AB"));
    EXPECT_EQ(driver["text"].toString(),
              QStringLiteral("Слизаш от CA1234AB? Задачите на камиона ще останат за следващия шофьор."));
    EXPECT_EQ(driver["yesText"].toString(), QStringLiteral("Слизам"));
}

TEST(StopActions, ButtonsByStatusAndType)
{
    struct Case {
        const char *type;
        const char *status;
        QStringList buttons;
    };
    // A step may be left out: a pending stop can go straight to "arrived", and an arrived one
    // straight to "done". Finished and unknown statuses offer nothing. Loading and unloading have
    // their own wording for "working"; a border stop gets the bare verb.
    const Case cases[] = {
        {"load", "pending", {"en_route:Тръгвам", "arrived:Пристигнах"}},
        {"load", "en_route", {"arrived:Пристигнах"}},
        {"load", "arrived", {"working:Започвам товарене", "done:Готово"}},
        {"unload", "arrived", {"working:Започвам разтоварване", "done:Готово"}},
        {"border", "arrived", {"working:Започвам", "done:Готово"}},
        {"load", "working", {"done:Готово"}},
        {"load", "done", {}},
        {"load", "skipped", {}},
        {"load", "weird", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.status);
        QStringList got;
        // Status and label are joined so that one comparison covers the pair and the order of the
        // buttons.
        for (const auto &[status, label] : stopActions(stop(1, c.type, c.status)))
            got << status + u':' + label;
        EXPECT_EQ(got, c.buttons);
    }
}

TEST(StopCard, DocumentsChoicesChipsAndTheDoneCheck)
{
    StopModel s = stop(7, "unload", "arrived");
    s.requirements = {required("cmr"), required("seal")};
    s.attachments = {attached(QStringLiteral("seal"), "seal.jpg"), attached(QStringLiteral("signature"), "s.png"),
                     attached(std::nullopt, "scan-001.pdf")};
    // Required types lead in the order of the requirements, then the general choices. Only "cmr"
    // is missing, since a seal is already attached.
    EXPECT_EQ(field(documentChoices(s), "type"), (QStringList{"cmr", "seal", "photo", "other"}));
    EXPECT_EQ(field(documentChoices(s), "missing"), (QStringList{"true", "false", "false", "false"}));
    // An attachment that meets a requirement is merged into that chip, so seal.jpg gets none of
    // its own. The others follow, labelled by type, or by file name when untyped.
    EXPECT_EQ(field(docChips(s), "label"), (QStringList{"ЧМР", "Пломба", "Подпис", "scan-001.pdf"}));
    EXPECT_EQ(field(docChips(s), "mark"), (QStringList{"missing", "done", "attachment", "attachment"}));

    // Missing papers hold back only "done"; a null result means the status may be sent.
    EXPECT_EQ(missingDocsMessage(s, QStringLiteral("working")), std::nullopt);
    EXPECT_EQ(missingDocsMessage(s, QStringLiteral("done")), QStringLiteral("Първо качи: ЧМР"));
    s.attachments.clear();
    EXPECT_EQ(missingDocsMessage(s, QStringLiteral("done")), QStringLiteral("Първо качи: ЧМР, Пломба"));
}

TEST(StopCard, LinesAndWhatTheTaskStatusAllows)
{
    StopModel s = stop(2, "load", "pending");
    // Coordinates are rounded to five decimals: 42.697708 becomes 42.69771. The window has only an
    // end, so a dash stands for its start.
    s.lat = 42.697708;
    s.lng = 23.321868;
    s.windowTo = QDateTime(QDate(2025, 3, 5), QTime(18, 0));
    s.contactName = QStringLiteral("Петър");
    // The task holds a copy of the stop, so later changes to `s` reach the card only through the
    // second argument.
    TaskModel t = task(1, "in_progress", {s});
    QVariantMap card = stopCard(t, s, true, true);
    EXPECT_EQ(card["coordinates"].toString(), QStringLiteral("42.69771, 23.32187"));
    EXPECT_EQ(card["window"].toString(), QStringLiteral("Прозорец: — – 05.03 18:00"));
    // A name without a phone number gives no contact line.
    EXPECT_EQ(card["contact"].toString(), QString());
    EXPECT_EQ(card["actions"].toList().size(), 2);
    EXPECT_TRUE(card["canNavigate"].toBool());

    s.contactPhone = QStringLiteral("+359 88");
    EXPECT_EQ(stopCard(t, s, true, true)["contact"].toString(), QStringLiteral("Контакт: Петър +359 88"));
    // Not active (a new or closed task): navigation only.
    card = stopCard(t, s, true, false);
    EXPECT_TRUE(card["actions"].toList().isEmpty());
    EXPECT_FALSE(card["canAddDocument"].toBool());
    EXPECT_TRUE(card["canNavigate"].toBool());
    s.status = QStringLiteral("done");
    EXPECT_FALSE(stopCard(t, s, false, true)["canNavigate"].toBool());

    t.status = QStringLiteral("assigned");
    t.number = QStringLiteral("T-9");
    EXPECT_TRUE(taskHeader(t)["canAccept"].toBool());
    EXPECT_EQ(taskHeader(t)["title"].toString(), QStringLiteral("T-9"));
    t.number.reset();
    t.status = QStringLiteral("cancelled");
    EXPECT_FALSE(taskHeader(t)["canAccept"].toBool());
    // Without a number the heading is a general word, not the task's own title.
    EXPECT_EQ(taskHeader(t)["title"].toString(), QStringLiteral("Задача"));
}

TEST(ChatBubble, HeaderAndFooter)
{
    FakeClock clock;
    clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone::utc())));
    const QDateTime at(QDate(2025, 3, 5), QTime(9, 5), QTimeZone::utc());
    struct Case {
        const char *name;
        std::optional<QString> sender;
        bool own;
        const char *audience;
        bool read;
        const char *header;
        const char *footer;
    };
    // An incoming message without a sender name is signed as the dispatcher, and one meant for
    // this driver alone gets no audience suffix. Own messages have no header. The ticks belong to
    // own messages: the incoming one that is read shows none.
    const Case cases[] = {
        {"dispatcher to all", std::nullopt, false, "all", false, "Диспечер · до всички", "днес 09:05"},
        {"named, to the truck", QStringLiteral("Мария"), false, "vehicle", true, "Мария · до камиона", "днес 09:05"},
        {"named, to the driver", QStringLiteral("Мария"), false, "driver", false, "Мария", "днес 09:05"},
        {"own, read", std::nullopt, true, "driver", true, "", "днес 09:05 ✓✓"},
        {"own, unread", std::nullopt, true, "driver", false, "", "днес 09:05"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageModel m;
        m.senderName = c.sender;
        m.fromDriver = c.own;
        m.audience = QString::fromLatin1(c.audience);
        m.createdAt = at;
        // An unset `readAt` means unread.
        if (c.read)
            m.readAt = at;
        const QVariantMap b = bubble(m, clock);
        EXPECT_EQ(b["header"].toString(), QString::fromUtf8(c.header));
        EXPECT_EQ(b["footer"].toString(), QString::fromUtf8(c.footer));
    }
}
