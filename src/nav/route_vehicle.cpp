/*
 * Turns the "vehicle" record of a route reply into a translated sentence saying which truck the
 * route was computed for and what was missing from its profile. note() first rejects replies that
 * need no note, then sorts the assumed names into a trailer part and a list of field words. It
 * joins whichever parts exist and puts them into the sentence with the vehicle's name and size.
 * The helpers keep no state, and every text goes through tr().
 */
#include "nav/route_vehicle.h"

#include "i18n/tr.h"

#include <QStringList>

namespace corvane::nav {

namespace {

using i18n::tr;

// Two decimals without trailing zeros: 40, 4.1, 3.25.
QString shortNumber(double v)
{
    QString s = QString::number(v, 'f', 2);
    // The test for a dot ends the loop once the dot itself is chopped: "40.00" shrinks to "40."
    // and then "40", whose own zero stays.
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    // A tiny negative such as -0.001 prints as "-0.00" and is trimmed to "-0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString vehicleWord(const Json &v)
{
    const QString kind = json::stringOr(v, "kind");
    const bool trailers = json::numberOr(v, "trailers", 0) > 0;
    if (kind == QLatin1String("tractor"))
        return trailers ? tr(QStringLiteral("влекач с полуремарке")) : tr(QStringLiteral("влекач"));
    if (kind == QLatin1String("van"))
        return tr(QStringLiteral("бус"));
    // Any kind other than tractor and van is worded as a truck.
    return trailers ? tr(QStringLiteral("камион с ремарке")) : tr(QStringLiteral("камион"));
}

// Kilograms become tonnes and centimetres metres: 18000 kg, 400 cm and 1650 cm read 18, 4 and
// 16.5. A missing measure is left out.
QString sizeText(const Json &v)
{
    QStringList parts;
    if (const auto kg = json::optNumber(v, "grossWeightKg"))
        parts.append(tr(QStringLiteral("{t} т"), {{QStringLiteral("t"), shortNumber(*kg / 1000)}}));
    if (const auto cm = json::optNumber(v, "heightCm"))
        parts.append(tr(QStringLiteral("височина {m} м"), {{QStringLiteral("m"), shortNumber(*cm / 100)}}));
    if (const auto cm = json::optNumber(v, "lengthCm"))
        parts.append(tr(QStringLiteral("дължина {m} м"), {{QStringLiteral("m"), shortNumber(*cm / 100)}}));
    return parts.join(QStringLiteral(", "));
}

QString fieldWord(const QString &field)
{
    if (field == QLatin1String("weight"))
        return tr(QStringLiteral("тегло"));
    if (field == QLatin1String("axles"))
        return tr(QStringLiteral("брой оси"));
    if (field == QLatin1String("length"))
        return tr(QStringLiteral("дължина"));
    if (field == QLatin1String("height"))
        return tr(QStringLiteral("височина"));
    if (field == QLatin1String("width"))
        return tr(QStringLiteral("ширина"));
    // An unknown name gives an empty word, which note() drops. "trailer" ends here too, since
    // note() words it separately.
    return {};
}

} // namespace

std::optional<QString> RouteVehicle::note(const Json &reply, bool isIndividual)
{
    const Json *v = json::optObject(reply, "vehicle");
    if (!v || json::stringOr(*v, "mode") != QLatin1String("truck"))
        return std::nullopt;
    const Json *assumedList = json::optArray(*v, "assumed");
    if (!assumedList || assumedList->empty())
        return std::nullopt;

    QStringList assumed;
    // get_ref needs a string value, so an entry of another type is converted to text instead.
    for (const Json &e : *assumedList)
        assumed.append(e.is_string() ? json::qstr(e.get_ref<const std::string &>()) : json::toQString(e));
    QStringList fields;
    for (const QString &a : assumed)
        if (const QString word = fieldWord(a); !word.isEmpty())
            fields.append(word);

    QString trailerText, fieldsText;
    if (assumed.contains(QStringLiteral("trailer")))
        trailerText = tr(QStringLiteral("не е избрано ремарке"));
    if (!fields.isEmpty())
        fieldsText = tr(QStringLiteral("липсват {fields}"), {{QStringLiteral("fields"), fields.join(QStringLiteral(", "))}});
    QString missing;
    // The joining phrase is used only when both parts exist; otherwise the one that is filled
    // stands alone.
    if (!trailerText.isEmpty() && !fieldsText.isEmpty())
        missing = tr(QStringLiteral("{a} и {b}"), {{QStringLiteral("a"), trailerText}, {QStringLiteral("b"), fieldsText}});
    else
        missing = trailerText.isEmpty() ? fieldsText : trailerText;
    // Reached when the list holds only names that have no wording here.
    if (missing.isEmpty())
        return std::nullopt;

    QString text = tr(QStringLiteral("Маршрутът е за {vehicle} ({size}): {missing}."),
                      {{QStringLiteral("vehicle"), vehicleWord(*v)},
                       {QStringLiteral("size"), sizeText(*v)},
                       {QStringLiteral("missing"), missing}});
    // The hint on filling in data depends on missing fields; a trailer that wasn't chosen brings
    // no hint by itself.
    if (!fields.isEmpty())
        text += u' ' + (isIndividual ? tr(QStringLiteral("Попълнете ги в „Гараж“."))
                                     : tr(QStringLiteral("Офисът може да ги попълни в данните на камиона.")));
    return text;
}

} // namespace corvane::nav
