#pragma once

#include "api/records.h"
#include "core/clock.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace corvane::ui::tasks {

// Display-ready values of the task list, the task page and the chat, as plain functions of the
// session's models so that the pages hold no rules.

// The icon name for a stop type: an arrow up for loading, down for unloading, a wrench, a flag, a pin.
QString stopIcon(const QString &type);

// A task card: {id, title, status, statusColor, plates (empty: no line), stopIcon, stopLine (empty:
// no current stop), progress}.
QVariantMap taskCard(const TaskModel &task);

// One row of the task list: a card shows `task`, the other kinds show `text` (or nothing).
struct TaskRow {
    QString kind; // "progress" | "empty" | "heading" | "card"
    QString text;
    const TaskModel *task = nullptr; // into the list the order was made of
};

// The task list's rows in order, without the cards' values.
QList<TaskRow> taskRowOrder(const QList<TaskModel> &tasks, bool loading);

// A row's values: {kind, text, card} (card: the task's card, else empty).
QVariantMap taskRowValues(const TaskRow &row);

// The task list's rows in order, each {kind: "progress" | "empty" | "heading" | "card", text, card}.
QVariantList taskRows(const QList<TaskModel> &tasks, bool loading);

// The leave dialog: {text, noText, yesText}.
QVariantMap leaveQuestion(bool individual, const QString &vehicleLabel);

// The status buttons of a stop as (new status, label) pairs.
QList<QPair<QString, QString>> stopActions(const StopModel &stop);

// "Първо качи: ЧМР, Пломба" when setting `stop` to `status` must wait for documents; nullopt otherwise.
std::optional<QString> missingDocsMessage(const StopModel &stop, const QString &status);

// The document types offered for an upload, each {type, label, missing}: the missing ones, every
// requirement's, then photo and other, each once.
QVariantList documentChoices(const StopModel &stop);

// The chips under a stop: {label, mark: "missing" | "done" | "attachment"}.
QVariantList docChips(const StopModel &stop);

// One stop's card: header, lines, chips, buttons.
QVariantMap stopCard(const TaskModel &task, const StopModel &stop, bool current, bool active);

// The task page's header: {title, heading, status, statusColor, plates, customer, start, notes, canAccept}.
QVariantMap taskHeader(const TaskModel &task);

// A chat bubble: {id, own, header (empty on own messages), body, footer}.
QVariantMap bubble(const MessageModel &message, const Clock &clock = Clock::instance());

} // namespace corvane::ui::tasks
