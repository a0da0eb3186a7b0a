/*
 * Turns the company server's JSON into task, stop and message records and answers a few questions
 * over them. Small readers each fetch one member through present(), which folds missing and null
 * into one case, then check its kind; the fromJson functions combine them, and nested lists go
 * through listOf(). A mismatch raises JsonError, so a caller gets a whole record or none. The
 * Clock supplies the local zone and the current time.
 */
#include "api/records.h"

#include "core/clock.h"
#include "core/iso_time.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace corvane {

namespace {

using json::JsonError;

// Being noreturn, it lets callers use the value right after the check and lets wholeNumber() end
// without a return. A task whose id is a text gives: task: member "id" must be a whole number.
[[noreturn]] void wrongKind(const char *record, std::string_view key, const char *kind)
{
    throw JsonError(std::string(record) + ": member \"" + std::string(key) + "\" must be " + kind);
}

// Runs first in each fromJson: a lookup in a list or a text finds nothing, so the error would
// otherwise blame a missing member instead of the wrong root.
void requireObjectRoot(const Json &j, const char *record)
{
    if (!j.is_object())
        throw JsonError(std::string(record) + ": not an object");
}

// The member, or null when it is missing or JSON null.
const Json *present(const Json &j, std::string_view key)
{
    // The returned pointer looks into j and is good only while j lives unchanged.
    const auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t wholeNumber(const Json &v, const char *record, std::string_view key)
{
    // A number written with a fraction is refused even when it is whole in value: 5 passes, 5.0
    // does not.
    if (v.is_number_integer()) {
        // Values above INT64_MAX are held as unsigned and would turn negative in the conversion
        // below: 9223372036854775808 would become -9223372036854775808.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            wrongKind(record, key, "a whole number");
        return v.get<std::int64_t>();
    }
    wrongKind(record, key, "a whole number");
}

std::int64_t requireInt(const Json &j, const char *record, std::string_view key)
{
    const Json *v = present(j, key);
    // Missing, null and wrong kind all end in the same error for a required member.
    if (!v)
        wrongKind(record, key, "a whole number");
    return wholeNumber(*v, record, key);
}

std::int64_t intOr(const Json &j, const char *record, std::string_view key, std::int64_t fallback)
{
    // The fallback stands in for a missing or null member only; a text such as "12" still throws.
    const Json *v = present(j, key);
    return v ? wholeNumber(*v, record, key) : fallback;
}

std::optional<QString> optText(const Json &j, const char *record, std::string_view key)
{
    const Json *v = present(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(record, key, "a text or null");
    return json::qstr(v->get_ref<const std::string &>());
}

QString requireText(const Json &j, const char *record, std::string_view key)
{
    const Json *v = present(j, key);
    if (!v || !v->is_string())
        wrongKind(record, key, "a text");
    return json::qstr(v->get_ref<const std::string &>());
}

QString textOr(const Json &j, const char *record, std::string_view key, const QString &fallback)
{
    // Inherits the kind check of optText(), so the fallback never hides a number or a list sent in
    // place of a text.
    return optText(j, record, key).value_or(fallback);
}

bool boolOr(const Json &j, const char *record, std::string_view key, bool fallback)
{
    const Json *v = present(j, key);
    if (!v)
        return fallback;
    // Numbers are not read as truth values: 0 and 1 throw here.
    if (!v->is_boolean())
        wrongKind(record, key, "a truth value or null");
    return v->get<bool>();
}

// A coordinate: a number, or a text that reads as a finite number; anything else is 0.
double coordinate(const Json &j, std::string_view key)
{
    const Json *v = present(j, key);
    double d = 0;
    if (!v)
        return 0;
    if (v->is_number()) {
        d = v->get<double>();
    } else if (v->is_string()) {
        bool ok = false;
        // Blanks are trimmed first, so " 42.5 " reads as 42.5, while "42,5" fails the conversion
        // and gives 0.
        d = json::qstr(v->get_ref<const std::string &>()).trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    // The text "nan" converts without an error, so the finite check is still needed after a
    // successful conversion.
    return std::isfinite(d) ? d : 0;
}

// A moment in the local zone: null for null or an unreadable text; another kind is an error.
std::optional<QDateTime> localTime(const Json &j, const char *record, std::string_view key)
{
    const Json *v = present(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(record, key, "a date-time text or null");
    // Taken once, so that parsing and the conversion below use the same zone.
    const QTimeZone zone = Clock::instance().localZone();
    const auto t = iso::parse(json::qstr(v->get_ref<const std::string &>()), zone);
    if (!t)
        return std::nullopt;
    return t->toTimeZone(zone);
}

// An object or null; another kind is an error.
const Json *objectOrNull(const Json &j, const char *record, std::string_view key)
{
    const Json *v = present(j, key);
    if (v && !v->is_object())
        wrongKind(record, key, "an object or null");
    return v;
}

// Each object of a list member, in order; null gives an empty list.
template<class T>
QList<T> listOf(const Json &j, const char *record, std::string_view key)
{
    QList<T> out;
    const Json *v = present(j, key);
    if (!v)
        return out;
    if (!v->is_array())
        wrongKind(record, key, "a list or null");
    out.reserve(qsizetype(v->size()));
    // One bad item, a null included, throws out of the loop and discards the whole list; items are
    // not skipped.
    for (const Json &item : *v)
        out.append(T::fromJson(item));
    return out;
}

} // namespace

Requirement Requirement::fromJson(const Json &j)
{
    constexpr const char *rec = "requirement";
    requireObjectRoot(j, rec);
    Requirement r;
    r.documentType = requireText(j, rec, "document_type");
    optText(j, rec, "label"); // checked, not kept
    // A requirement without the flag counts as required, so missingDocs() will ask for its
    // document.
    r.required = boolOr(j, rec, "required", true);
    return r;
}

Attachment Attachment::fromJson(const Json &j)
{
    constexpr const char *rec = "attachment";
    requireObjectRoot(j, rec);
    Attachment a;
    requireInt(j, rec, "id"); // checked, not kept
    // May stay unset; such an attachment covers no requirement in missingDocs().
    a.documentType = optText(j, rec, "document_type");
    a.originalName = requireText(j, rec, "original_name");
    return a;
}

StopModel StopModel::fromJson(const Json &j)
{
    constexpr const char *rec = "stop";
    requireObjectRoot(j, rec);
    StopModel s;
    s.id = requireInt(j, rec, "id");
    s.position = intOr(j, rec, "position", 0);
    s.type = requireText(j, rec, "type");
    s.name = optText(j, rec, "name");
    s.address = optText(j, rec, "address");
    s.lat = coordinate(j, "lat");
    s.lng = coordinate(j, "lng");
    // Same default as the field's own initialiser in StopModel; change both together.
    s.arrivalRadiusM = intOr(j, rec, "arrival_radius_m", 300);
    s.windowFrom = localTime(j, rec, "window_from");
    s.windowTo = localTime(j, rec, "window_to");
    s.contactName = optText(j, rec, "contact_name");
    s.contactPhone = optText(j, rec, "contact_phone");
    s.notes = optText(j, rec, "notes");
    s.status = textOr(j, rec, "status", QStringLiteral("pending"));
    s.arrivedAt = localTime(j, rec, "arrived_at");
    s.doneAt = localTime(j, rec, "done_at");
    s.requirements = listOf<Requirement>(j, rec, "requirements");
    s.attachments = listOf<Attachment>(j, rec, "attachments");
    return s;
}

bool StopModel::finished() const
{
    // An exact, case-sensitive match: a status unknown here counts as not finished, and
    // currentStop() may return that stop.
    return status == QLatin1String("done") || status == QLatin1String("skipped");
}

QStringList StopModel::missingDocs() const
{
    QStringList missing;
    for (const Requirement &r : requirements) {
        if (!r.required)
            continue;
        // One attachment covers every requirement of its type. With "a", "a" and "b" required and
        // a single "a" attached, only "b" is missing.
        const bool covered = std::any_of(attachments.begin(), attachments.end(), [&](const Attachment &a) {
            return a.documentType && *a.documentType == r.documentType;
        });
        if (!covered)
            missing.append(r.documentType);
    }
    return missing;
}

TaskModel TaskModel::fromJson(const Json &j)
{
    constexpr const char *rec = "task";
    requireObjectRoot(j, rec);
    TaskModel t;
    t.id = requireInt(j, rec, "id");
    t.number = optText(j, rec, "number");
    t.title = requireText(j, rec, "title");
    t.customer = optText(j, rec, "customer");
    t.status = requireText(j, rec, "status");
    t.notes = optText(j, rec, "notes");
    t.plannedStartAt = localTime(j, rec, "planned_start_at");
    // A null or missing vehicle leaves the plate unset, and so does a vehicle without a plate; a
    // plate of the wrong kind fails the whole task.
    if (const Json *v = objectOrNull(j, rec, "vehicle"))
        t.vehiclePlate = optText(*v, "task vehicle", "plate");
    if (const Json *v = objectOrNull(j, rec, "trailer"))
        t.trailerPlate = optText(*v, "task trailer", "plate");
    t.stops = listOf<StopModel>(j, rec, "stops");
    return t;
}

bool TaskModel::open() const
{
    // Any status other than these two, an unknown one included, keeps the task open.
    return status != QLatin1String("completed") && status != QLatin1String("cancelled");
}

std::optional<StopModel> TaskModel::currentStop() const
{
    // Goes by list order; the stops' position member is not consulted. The result is a copy, so it
    // stays valid after the task is replaced.
    for (const StopModel &s : stops) {
        if (!s.finished())
            return s;
    }
    return std::nullopt;
}

MessageModel MessageModel::fromJson(const Json &j)
{
    constexpr const char *rec = "message";
    requireObjectRoot(j, rec);
    MessageModel m;
    m.id = requireInt(j, rec, "id");
    m.body = requireText(j, rec, "body");
    if (const Json *v = present(j, "sender_id")) // checked, not kept
        wholeNumber(*v, rec, "sender_id");
    if (const Json *v = objectOrNull(j, rec, "sender"))
        m.senderName = optText(*v, "message sender", "name");
    m.fromDriver = boolOr(j, rec, "from_driver", false);
    m.audience = textOr(j, rec, "audience", QStringLiteral("driver"));
    m.readAt = localTime(j, rec, "read_at");
    // Only a missing, null or unreadable time falls back to now; a value that is not a text still
    // throws.
    m.createdAt = localTime(j, rec, "created_at").value_or(Clock::instance().nowLocal());
    return m;
}

} // namespace corvane
