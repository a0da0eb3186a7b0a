#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvane {

// Immutable records of the dispatcher's tasks, their stops and the chat, read from the company
// server's JSON. A record is replaced by a newer answer, never edited.
//
// Reading rules: a required member must be present with its kind; an optional one may be missing
// or null, but a present value of another kind is an error too. Any such error throws
// json::JsonError, and the whole answer that carried the record fails. Times are shown in the
// local zone of the Clock; coordinates that cannot be read are 0.

// A document that a stop asks for.
struct Requirement {
    QString documentType;
    bool required = true;

    static Requirement fromJson(const Json &j);
    bool operator==(const Requirement &) const = default;
};

// A document already uploaded for a stop.
struct Attachment {
    std::optional<QString> documentType;
    QString originalName;

    static Attachment fromJson(const Json &j);
    bool operator==(const Attachment &) const = default;
};

// One stop of a task.
struct StopModel {
    std::int64_t id = 0;
    std::int64_t position = 0;
    QString type;
    std::optional<QString> name;
    std::optional<QString> address;
    double lat = 0;
    double lng = 0;
    std::int64_t arrivalRadiusM = 300;
    std::optional<QDateTime> windowFrom;
    std::optional<QDateTime> windowTo;
    std::optional<QString> contactName;
    std::optional<QString> contactPhone;
    std::optional<QString> notes;
    // "pending", "en_route", "arrived", "working", "done" or "skipped" (as the server sends it).
    QString status = QStringLiteral("pending");
    std::optional<QDateTime> arrivedAt;
    std::optional<QDateTime> doneAt;
    QList<Requirement> requirements;
    QList<Attachment> attachments;

    static StopModel fromJson(const Json &j);

    // Done or skipped.
    bool finished() const;
    // The document type of every required requirement that no attachment of the stop covers, in
    // requirement order; a type required twice and not covered is listed twice.
    QStringList missingDocs() const;

    bool operator==(const StopModel &) const = default;
};

// A task from the dispatcher with its stops in the server's order.
struct TaskModel {
    std::int64_t id = 0;
    std::optional<QString> number;
    QString title;
    std::optional<QString> customer;
    QString status;
    std::optional<QString> notes;
    std::optional<QDateTime> plannedStartAt;
    std::optional<QString> vehiclePlate;
    std::optional<QString> trailerPlate;
    QList<StopModel> stops;

    static TaskModel fromJson(const Json &j);

    // Neither completed nor cancelled.
    bool open() const;
    // The first stop that is not finished, or nullopt when every stop is.
    std::optional<StopModel> currentStop() const;

    bool operator==(const TaskModel &) const = default;
};

// One chat message.
struct MessageModel {
    std::int64_t id = 0;
    QString body;
    std::optional<QString> senderName;
    bool fromDriver = false;
    QString audience = QStringLiteral("driver");
    std::optional<QDateTime> readAt;
    QDateTime createdAt; // the time of reading when the server sends none or an unreadable one

    static MessageModel fromJson(const Json &j);

    bool operator==(const MessageModel &) const = default;
};

} // namespace corvane
