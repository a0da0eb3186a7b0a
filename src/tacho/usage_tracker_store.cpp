// The tracker's stored form: one JSON text per driver in the preferences.
//
// Version 3: {"v": 3, "x": [day], "r": [time], "l": [{"e": time, "m": minutes, "k": kind}], "lr",
// "ld", "s", "ls", "ck", "cs", "ca"}, members in that order, "k" left out when none, absent times
// as null. Version 2 is still read: {"wr": [weekly rest minutes, oldest first], "lwe": day the last
// weekly rest ended, "x", "r": [day], "lr", "ld", "s"}.

#include "tacho/usage_tracker.h"

#include "core/iso_time.h"
#include "platform/preferences.h"

#include <climits>

namespace corvane::tacho {

namespace {

[[noreturn]] void malformed(std::string_view key, const char *what)
{
    throw json::JsonError("stored driving allowances: member \"" + std::string(key) + "\" " + what);
}

QStringList textsOf(const Json &j, std::string_view key)
{
    QStringList texts;
    const Json *list = json::member(j, key);
    if (!list)
        return texts;
    if (!list->is_array())
        malformed(key, "must be a list");
    for (const Json &item : *list) {
        if (!item.is_string())
            malformed(key, "must hold only texts");
        texts.append(json::qstr(item.get_ref<const std::string &>()));
    }
    return texts;
}

std::optional<QDateTime> timeOf(const Json &j, std::string_view key)
{
    const auto text = json::optString(j, key);
    return text ? readUsageTime(*text) : std::nullopt;
}

QList<LongRest> longRestsOf(const Json &j)
{
    QList<LongRest> rests;
    const Json *list = json::member(j, "l");
    if (!list)
        return rests;
    if (!list->is_array())
        malformed("l", "must be a list");
    for (const Json &item : *list) {
        const auto end = timeOf(item, "e");
        const auto minutes = json::optInt(item, "m");
        if (!end || !minutes || *minutes < INT_MIN || *minutes > INT_MAX)
            malformed("l", "must hold rests with a time \"e\" and whole minutes \"m\"");
        rests.append(LongRest{*end, int(*minutes), json::optString(item, "k")});
    }
    return rests;
}

int wholeOr0(const Json &j, std::string_view key)
{
    const auto v = json::optInt(j, key);
    return v && *v >= INT_MIN && *v <= INT_MAX ? int(*v) : 0;
}

void readCommon(const Json &j, UsageState &s)
{
    s.extendedDays = textsOf(j, "x");
    s.lastRest = wholeOr0(j, "lr");
    s.lastDailyDriving = wholeOr0(j, "ld");
    s.splitFirstPart = json::optBool(j, "s").value_or(false);
}

UsageState fromV3(const Json &j)
{
    UsageState s;
    readCommon(j, s);
    s.reducedRests = textsOf(j, "r");
    s.longRests = longRestsOf(j);
    s.lastSeen = timeOf(j, "ls");
    s.currentKind = json::optString(j, "ck");
    s.currentStart = timeOf(j, "cs");
    s.cardAsOf = timeOf(j, "ca");
    return s;
}

UsageState fromV2(const Json &j)
{
    UsageState s;
    readCommon(j, s);
    for (const QString &day : textsOf(j, "r"))
        s.reducedRests.append(day + QStringLiteral("T23:59:00.000Z"));

    // The weekly rests were kept as lengths only: they are taken to have ended a week apart,
    // the newest on the stored day. The newest is left for the usual rule to judge.
    const auto lastEnd = json::optString(j, "lwe");
    const auto end = lastEnd ? iso::parse(*lastEnd + QStringLiteral("T00:00:00Z")) : std::nullopt;
    const Json *weekly = json::member(j, "wr");
    if (weekly && !weekly->is_array())
        malformed("wr", "must be a list");
    if (end && weekly) {
        const qsizetype n = qsizetype(weekly->size());
        for (qsizetype i = 0; i < n; ++i) {
            const Json &m = (*weekly)[size_t(i)];
            if (!m.is_number_integer() || m.get<std::int64_t>() < INT_MIN || m.get<std::int64_t>() > INT_MAX)
                malformed("wr", "must hold whole minutes");
            LongRest rest{end->toUTC().addDays(-7 * (n - 1 - i)), int(m.get<std::int64_t>()), std::nullopt};
            if (i < n - 1)
                rest.kind = QStringLiteral("weekly");
            s.longRests.append(rest);
        }
    }
    return s;
}

Json timeJson(const std::optional<QDateTime> &t) { return t ? Json(json::str(iso::writeUtc(*t))) : Json(nullptr); }

Json textsJson(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &t : texts)
        list.push_back(json::str(t));
    return list;
}

} // namespace

QString UsageTracker::key(const QString &driver)
{
    return QStringLiteral("tacho.usage.") + driver.trimmed().toLower();
}

UsageTracker UsageTracker::fromText(const QString &text)
{
    const auto j = json::parse(text.toUtf8());
    if (!j || !j->is_object())
        throw json::JsonError("stored driving allowances: not a JSON object");
    UsageTracker tracker;
    const auto version = json::optInt(*j, "v");
    if (version == 3)
        tracker.state = fromV3(*j);
    else if (version == 2)
        tracker.state = fromV2(*j);
    else if (const Json *v = json::member(*j, "v")) // a later build's text: not ours to write over
        throw json::JsonError("stored driving allowances: version " + json::dump(*v).toStdString() + " is not known");
    else
        throw json::JsonError("stored driving allowances: no version");
    return tracker;
}

QString UsageTracker::toText() const
{
    Json l = Json::array();
    for (const LongRest &rest : state.longRests) {
        Json r = Json::object();
        r["e"] = json::str(iso::writeUtc(rest.end));
        r["m"] = rest.minutes;
        if (rest.kind)
            r["k"] = json::str(*rest.kind);
        l.push_back(std::move(r));
    }
    Json j = Json::object();
    j["v"] = 3;
    j["x"] = textsJson(state.extendedDays);
    j["r"] = textsJson(state.reducedRests);
    j["l"] = std::move(l);
    j["lr"] = state.lastRest;
    j["ld"] = state.lastDailyDriving;
    j["s"] = state.splitFirstPart;
    j["ls"] = timeJson(state.lastSeen);
    j["ck"] = state.currentKind ? Json(json::str(*state.currentKind)) : Json(nullptr);
    j["cs"] = timeJson(state.currentStart);
    j["ca"] = timeJson(state.cardAsOf);
    return json::toQString(j);
}

UsageTracker UsageTracker::load(const Preferences &prefs, const QString &driver)
{
    const auto text = prefs.getString(key(driver));
    return text ? fromText(*text) : UsageTracker{};
}

void UsageTracker::save(Preferences &prefs, const QString &driver) const { prefs.setString(key(driver), toText()); }

} // namespace corvane::tacho
