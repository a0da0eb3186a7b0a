/*
 * Turns tasks, stops and messages into maps and lists of finished texts that QML can show as they
 * are. The functions keep no state: they read the models, translate at call time and look up names
 * in the label tables, so a result made before a language change keeps its old texts.
 * taskRowOrder() decides which rows exist and taskRowValues() fills one of them, which lets a
 * caller keep finished cards. Rules that tie stops to documents all start from
 * StopModel::missingDocs().
 */
#include "ui/tasks/task_cards.h"

#include "i18n/tr.h"
#include "ui/labels.h"

#include <QSet>

namespace corvane::ui::tasks {

namespace {

QString tr(const char *text, const i18n::Args &args = {}) { return i18n::tr(QString::fromUtf8(text), args); }

QString orEmpty(const std::optional<QString> &s) { return s.value_or(QString()); }

// An empty text counts as missing, just like no value.
bool present(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// Always five decimals, about a metre of latitude: 42.7 becomes 42.70000.
QString coordinate(double v) { return QString::number(v, 'f', 5); }

} // namespace

QString stopIcon(const QString &type)
{
    if (type == u"load")
        return QStringLiteral("arrow_upward");
    if (type == u"unload")
        return QStringLiteral("arrow_downward");
    if (type == u"service")
        return QStringLiteral("build");
    if (type == u"border")
        return QStringLiteral("flag");
    return QStringLiteral("place");
}

QVariantMap taskCard(const TaskModel &task)
{
    QVariantMap card;
    card[QStringLiteral("id")] = QVariant::fromValue<qint64>(task.id);
    card[QStringLiteral("title")] = task.title;
    card[QStringLiteral("status")] = labelOr(taskStatus(), task.status);
    card[QStringLiteral("statusColor")] = statusColor(task.status);
    // The plates line needs a number or the truck's plate; a trailer alone does not make one.
    QString plates;
    if (present(task.number) || present(task.vehiclePlate)) {
        QStringList parts;
        // The order is fixed and missing parts leave no separator behind: number 17 and trailer T1
        // without a truck give "17 · T1".
        for (const auto &p : {task.number, task.vehiclePlate, task.trailerPlate})
            if (present(p))
                parts << *p;
        plates = parts.join(QStringLiteral(" · "));
    }
    card[QStringLiteral("plates")] = plates;
    QString stopLine;
    QString icon;
    if (const auto current = task.currentStop()) {
        icon = stopIcon(current->type);
        // The name wins over the address, which is used when the name is missing or empty.
        const QString place = present(current->name) ? *current->name : orEmpty(current->address);
        stopLine = labelOr(stopType(), current->type) + QStringLiteral(": ") + place;
    }
    card[QStringLiteral("stopIcon")] = icon;
    card[QStringLiteral("stopLine")] = stopLine;
    // With two finished stops of five, done is 2 and total is 5; a task without stops counts 0 of
    // 0.
    qsizetype done = 0;
    for (const auto &s : task.stops)
        done += s.finished() ? 1 : 0;
    card[QStringLiteral("progress")] = tr("Точки: {done}/{total}", {{QStringLiteral("done"), QString::number(done)},
                                                                     {QStringLiteral("total"), QString::number(task.stops.size())}});
    return card;
}

// Open tasks come first, then a heading and the closed ones, each group in the order of the input:
// open A, closed B, open C gives A, C, heading, B. The rows hold pointers into the caller's list,
// so it must outlive them and stay unchanged while they are used.
QList<TaskRow> taskRowOrder(const QList<TaskModel> &tasks, bool loading)
{
    QList<TaskRow> rows;
    // The progress row is for a list with nothing to show yet; during a later reload the known
    // cards stay without it.
    if (loading && tasks.isEmpty())
        rows.append({QStringLiteral("progress")});
    bool anyOpen = false;
    bool anyClosed = false;
    for (const auto &t : tasks)
        (t.open() ? anyOpen : anyClosed) = true;
    // Closed tasks do not prevent this row: it then stands above their heading. While loading it
    // is held back, since open tasks may still arrive.
    if (!loading && !anyOpen)
        rows.append({QStringLiteral("empty"), tr("Няма активни задачи")});
    for (const auto &t : tasks)
        if (t.open())
            rows.append({QStringLiteral("card"), {}, &t});
    if (anyClosed) {
        rows.append({QStringLiteral("heading"), tr("Завършени (7 дни)")});
        for (const auto &t : tasks)
            if (!t.open())
                rows.append({QStringLiteral("card"), {}, &t});
    }
    return rows;
}

QVariantMap taskRowValues(const TaskRow &row)
{
    // The costly part, the card, is built here and not in taskRowOrder(). Rows without a task get
    // an empty map, so QML finds the same three keys on each row.
    return {{QStringLiteral("kind"), row.kind},
            {QStringLiteral("text"), row.text},
            {QStringLiteral("card"), row.task ? taskCard(*row.task) : QVariantMap()}};
}

QVariantList taskRows(const QList<TaskModel> &tasks, bool loading)
{
    QVariantList rows;
    for (const TaskRow &row : taskRowOrder(tasks, loading))
        rows << taskRowValues(row);
    return rows;
}

QVariantMap leaveQuestion(bool individual, const QString &vehicleLabel)
{
    // An individual driver picks another truck afterwards, so this question names no vehicle and
    // vehicleLabel is not used.
    if (individual)
        return {{QStringLiteral("text"), tr("Смени камиона? После избираш друг от гаража.")},
                {QStringLiteral("noText"), tr("Не")},
                {QStringLiteral("yesText"), tr("Смени")}};
    return {{QStringLiteral("text"), tr("Слизаш от {vehicle}? Задачите на камиона ще останат за следващия шофьор.",
                                        {{QStringLiteral("vehicle"), vehicleLabel}})},
            {QStringLiteral("noText"), tr("Не")},
            {QStringLiteral("yesText"), tr("Слизам")}};
}

QList<QPair<QString, QString>> stopActions(const StopModel &stop)
{
    // The steps run pending, en_route, arrived, working, done, and two of them may be skipped:
    // pending can go straight to arrived, and arrived straight to done. A status not handled
    // below, done included, offers no button.
    const QString enRoute = QStringLiteral("en_route");
    const QString arrived = QStringLiteral("arrived");
    const QString working = QStringLiteral("working");
    const QString done = QStringLiteral("done");
    if (stop.status == u"pending")
        return {{enRoute, tr("Тръгвам")}, {arrived, tr("Пристигнах")}};
    if (stop.status == enRoute)
        return {{arrived, tr("Пристигнах")}};
    if (stop.status == arrived) {
        // Only the label depends on the stop's type; the status sent is "working" in each case.
        const QString start = stop.type == u"load"     ? tr("Започвам товарене")
                              : stop.type == u"unload" ? tr("Започвам разтоварване")
                                                       : tr("Започвам");
        return {{working, start}, {done, tr("Готово")}};
    }
    if (stop.status == working)
        return {{done, tr("Готово")}};
    return {};
}

std::optional<QString> missingDocsMessage(const StopModel &stop, const QString &status)
{
    const QStringList missing = stop.missingDocs();
    // Documents hold back only the change to done; the other statuses pass even with some missing.
    if (status != u"done" || missing.isEmpty())
        return std::nullopt;
    QStringList labels;
    const LabelTable docs = docType();
    for (const auto &m : missing)
        labels << labelOr(docs, m);
    return tr("Първо качи: {docs}", {{QStringLiteral("docs"), labels.join(QStringLiteral(", "))}});
}

QVariantList documentChoices(const StopModel &stop)
{
    const QStringList missing = stop.missingDocs();
    QStringList types = missing;
    for (const auto &r : stop.requirements)
        types << r.documentType;
    types << QStringLiteral("photo") << QStringLiteral("other");
    // removeDuplicates() keeps the first occurrence, so the missing types stay in front. With
    // requirements A and B, of which B is missing, the list is B, A, photo, other.
    types.removeDuplicates();
    const LabelTable docs = docType();
    QVariantList out;
    for (const auto &t : types)
        out << QVariantMap{{QStringLiteral("type"), t},
                           {QStringLiteral("label"), labelOr(docs, t)},
                           {QStringLiteral("missing"), missing.contains(t)}};
    return out;
}

QVariantList docChips(const StopModel &stop)
{
    const QStringList missing = stop.missingDocs();
    const LabelTable docs = docType();
    QSet<QString> required;
    QVariantList chips;
    // One chip for each requirement first, whether or not its document is there yet.
    for (const auto &r : stop.requirements) {
        required.insert(r.documentType);
        chips << QVariantMap{{QStringLiteral("label"), labelOr(docs, r.documentType)},
                             {QStringLiteral("mark"), missing.contains(r.documentType) ? QStringLiteral("missing")
                                                                                        : QStringLiteral("done")}};
    }
    for (const auto &a : stop.attachments) {
        // This document is already shown by its requirement's chip and would appear twice.
        // Attachments of other types get a chip each, even two of the same type.
        if (a.documentType && required.contains(*a.documentType))
            continue;
        // Without a type, or with one the label table does not know, the chip shows the file's own
        // name.
        const QString label = a.documentType && docs.contains(*a.documentType) ? docs.value(*a.documentType)
                                                                               : a.originalName;
        chips << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("mark"), QStringLiteral("attachment")}};
    }
    return chips;
}

QVariantMap stopCard(const TaskModel &task, const StopModel &stop, bool current, bool active)
{
    Q_UNUSED(task);
    QVariantMap card;
    card[QStringLiteral("id")] = QVariant::fromValue<qint64>(stop.id);
    card[QStringLiteral("position")] = QVariant::fromValue<qint64>(stop.position);
    card[QStringLiteral("current")] = current;
    card[QStringLiteral("icon")] = stopIcon(stop.type);
    card[QStringLiteral("type")] = labelOr(stopType(), stop.type);
    card[QStringLiteral("status")] = labelOr(stopStatus(), stop.status);
    card[QStringLiteral("statusColor")] = statusColor(stop.status);
    card[QStringLiteral("name")] = orEmpty(stop.name);
    card[QStringLiteral("address")] = orEmpty(stop.address);
    card[QStringLiteral("coordinates")] = coordinate(stop.lat) + QStringLiteral(", ") + coordinate(stop.lng);
    // One end of the window is enough to show the line.
    card[QStringLiteral("window")] = stop.windowFrom || stop.windowTo
        ? tr("Прозорец: {from} – {to}", {{QStringLiteral("from"), fmtTime(stop.windowFrom)},
                                         {QStringLiteral("to"), fmtTime(stop.windowTo)}})
        : QString();
    // The phone number decides: a contact name alone gives no line.
    card[QStringLiteral("contact")] = present(stop.contactPhone)
        ? tr("Контакт: {name} {phone}", {{QStringLiteral("name"), orEmpty(stop.contactName)},
                                         {QStringLiteral("phone"), *stop.contactPhone}})
        : QString();
    card[QStringLiteral("notes")] = orEmpty(stop.notes);
    card[QStringLiteral("arrived")] =
        stop.arrivedAt ? tr("Пристигане: {time}", {{QStringLiteral("time"), fmtTime(stop.arrivedAt)}}) : QString();
    card[QStringLiteral("done")] =
        stop.doneAt ? tr("Завършено: {time}", {{QStringLiteral("time"), fmtTime(stop.doneAt)}}) : QString();
    card[QStringLiteral("chips")] = docChips(stop);
    // Navigation needs only an unfinished stop. The status buttons and the document upload below
    // also need an active task, so a driver can look up the way before accepting.
    card[QStringLiteral("canNavigate")] = !stop.finished();
    QVariantList actions;
    if (active && !stop.finished())
        for (const auto &[status, label] : stopActions(stop))
            actions << QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("label"), label}};
    card[QStringLiteral("actions")] = actions;
    card[QStringLiteral("canAddDocument")] = active && !stop.finished();
    return card;
}

QVariantMap taskHeader(const TaskModel &task)
{
    QVariantMap h;
    h[QStringLiteral("title")] = present(task.number) ? *task.number : tr("Задача");
    h[QStringLiteral("heading")] = task.title;
    h[QStringLiteral("status")] = labelOr(taskStatus(), task.status);
    h[QStringLiteral("statusColor")] = statusColor(task.status);
    QString plates;
    // The trailer is shown only behind a truck's plate, as in "A1 + T1". The task's number is not
    // part of this line, unlike on the card, because the title holds it.
    if (present(task.vehiclePlate)) {
        plates = *task.vehiclePlate;
        if (present(task.trailerPlate))
            plates += QStringLiteral(" + ") + *task.trailerPlate;
    }
    h[QStringLiteral("plates")] = plates;
    h[QStringLiteral("customer")] = orEmpty(task.customer);
    h[QStringLiteral("start")] = task.plannedStartAt
        ? tr("Старт: {time}", {{QStringLiteral("time"), fmtTime(task.plannedStartAt)}})
        : QString();
    h[QStringLiteral("notes")] = orEmpty(task.notes);
    // TaskViewModel::stops() treats an assigned task as not active, so the accept button and the
    // stops' status buttons are not offered together.
    h[QStringLiteral("canAccept")] = task.status == u"assigned";
    return h;
}

QVariantMap bubble(const MessageModel &message, const Clock &clock)
{
    QString header;
    // The header tells who wrote and to whom, so it stays empty on the driver's own messages. An
    // audience other than these two adds nothing to the name.
    if (!message.fromDriver) {
        header = present(message.senderName) ? *message.senderName : tr("Диспечер");
        if (message.audience == u"all")
            header += u' ' + tr("· до всички");
        else if (message.audience == u"vehicle")
            header += u' ' + tr("· до камиона");
    }
    QString footer = fmtDateTime(message.createdAt, clock);
    // The ticks mean that the driver's message was read; a received message never gets them.
    if (message.fromDriver && message.readAt)
        footer += QStringLiteral(" ✓✓");
    return {{QStringLiteral("id"), QVariant::fromValue<qint64>(message.id)},
            {QStringLiteral("own"), message.fromDriver},
            {QStringLiteral("header"), header},
            {QStringLiteral("body"), message.body},
            {QStringLiteral("footer"), footer}};
}

} // namespace corvane::ui::tasks
