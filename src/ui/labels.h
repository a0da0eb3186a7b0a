#pragma once

#include "core/clock.h"

#include <QColor>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

namespace corvane::ui {

// Driver-facing words for the server's codes, shared by the task, stop, chat and map screens.
// Each table is built anew on every call so that a change of language shows at the next build.
// A code that a table does not hold has no label; callers then show the code itself.
using LabelTable = QMap<QString, QString>;

LabelTable taskStatus();
LabelTable stopStatus();
LabelTable stopType();
LabelTable docType();

// The label of `code` in `table`, or the code itself.
QString labelOr(const LabelTable &table, const QString &code);

// One colour for task and stop statuses alike; grey for anything unknown.
QColor statusColor(const QString &code);

// "05.03 07:09", or "—" without a time. The time is shown as it stands (models hold local times).
QString fmtTime(const std::optional<QDateTime> &t);
// "днес 07:09" on today's local date, otherwise "05.03.2025 07:09"; "—" for an invalid time.
QString fmtDateTime(const QDateTime &t, const Clock &clock = Clock::instance());

// QML access to the labels: Labels.taskStatus("accepted"), Labels.statusColor("done").
class Labels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString taskStatus(const QString &code) const;
    Q_INVOKABLE QString stopStatus(const QString &code) const;
    Q_INVOKABLE QString stopType(const QString &code) const;
    Q_INVOKABLE QString docType(const QString &code) const;
    Q_INVOKABLE QColor statusColor(const QString &code) const;
    // A Date, or null / undefined for no time.
    Q_INVOKABLE QString fmtTime(const QVariant &t) const;
    Q_INVOKABLE QString fmtDateTime(const QVariant &t) const;
};

} // namespace corvane::ui
