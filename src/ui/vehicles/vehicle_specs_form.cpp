/*
 * Keeps a vehicle's figures as typed texts in metres and tonnes, and converts them to whole
 * centimetres and kilograms when a report is asked for. configure() picks the layout and the start
 * texts, then start() opens the reporting. From then on each accepted edit goes through changed(),
 * which refreshes the page and signals the owner. The owner, through SpecsOwner::follow(), calls
 * report() and stores the result, which is empty while a needed figure is missing or out of range.
 */
#include "ui/vehicles/vehicle_specs_form.h"

#include "i18n/tr.h"
#include "ui/vehicles/vehicle_pages.h"

#include <charconv>
#include <cmath>

namespace corvane::ui::vehicles {

namespace {

// These keys tie the page to the model: rows() hands them out, texts() is indexed by them and
// setText() accepts no others.
const QString keyWeight = QStringLiteral("weight");
const QString keyAxles = QStringLiteral("axles");
const QString keyHeight = QStringLiteral("height");
const QString keyWidth = QStringLiteral("width");
const QString keyLength = QStringLiteral("length");

// The order here is the order of the chips, and chooseEuro() rejects values that are not in the
// list.
const QStringList &euroValues()
{
    static const QStringList values{QStringLiteral("euro3"), QStringLiteral("euro4"), QStringLiteral("euro5"),
                                    QStringLiteral("eev"),   QStringLiteral("euro6"), QStringLiteral("electric")};
    return values;
}

// Both ends belong to the range: a weight of 60 passes, 60.1 does not.
bool within(double v, VehicleSpecsFormModel::Range range)
{
    return v >= range.low && v <= range.high;
}

// A figure in range, or nothing.
std::optional<double> inRange(const QString &text, VehicleSpecsFormModel::Range range)
{
    const auto v = VehicleSpecsFormModel::readNumber(text);
    return v && within(*v, range) ? v : std::nullopt;
}

// A whole number for the server, rounded half away from zero.
Json whole(double v, double factor)
{
    // Rounding matters because decimals are not exact in binary: 2.55 × 100 comes out just under
    // 255, and a plain cast would send 254.
    return Json(static_cast<std::int64_t>(std::round(v * factor)));
}

// The label and unit are translated here, but help is taken as it is, so callers pass it already
// translated.
QVariantMap field(const QString &key, const char *label, const char *unit, const QString &help = {})
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("label"), i18n::tr(QString::fromUtf8(label))},
            {QStringLiteral("unit"), i18n::tr(QString::fromUtf8(unit))},
            {QStringLiteral("help"), help}};
}

} // namespace

VehicleSpecsFormModel::VehicleSpecsFormModel(QObject *parent)
    : QObject(parent)
{
    configure(std::nullopt, false, false);
}

// Start figures for the whole combination or the truck alone. Height and width stay empty because
// they do not depend on the mode, and setCombined() does not compare them.
VehicleSpecsFormModel::Texts VehicleSpecsFormModel::modeStart(bool combined)
{
    if (combined)
        return {QStringLiteral("40"), QStringLiteral("5"), {}, {}, QStringLiteral("16.5")};
    return {QStringLiteral("18"), QStringLiteral("2"), {}, {}, QStringLiteral("6")};
}

// Emits updated() but never reported(), so an owner that configures first and follows afterwards
// misses nothing: its first report comes from start().
void VehicleSpecsFormModel::configure(const std::optional<VehicleRef> &vehicle, bool towed, bool carOnly)
{
    m_towed = towed;
    m_carOnly = carOnly;
    // Reads one optional member of the vehicle, or gives nothing when there is no vehicle, so both
    // cases share the code below.
    const auto v = [&](auto member) { return vehicle ? (*vehicle).*member : std::nullopt; };
    const auto weight = v(&VehicleRef::maxWeightKg);
    const auto axles = v(&VehicleRef::axles);
    // A stored flag decides. Without one, a vehicle with a known weight is taken as truck only,
    // and one without a weight starts in combination mode.
    m_combined = vehicle && vehicle->specsCombined ? *vehicle->specsCombined : !weight.has_value();
    m_euro = vehicle && vehicle->emissionClass ? *vehicle->emissionClass : QStringLiteral("euro6");
    const Texts mode = modeStart(m_combined);
    const QString axlesText = axles ? QString::number(*axles) : QString();
    // A trailer's weight and height are optional and start empty when unknown. The other fields
    // get start figures, so the form is valid from the beginning if the stored values are in
    // range.
    if (towed) {
        m_texts = {figure(weight, 1000, {}), axles ? axlesText : QStringLiteral("3"),
                   figure(v(&VehicleRef::heightCm), 100, {}), figure(v(&VehicleRef::widthCm), 100, QStringLiteral("2.55")),
                   figure(v(&VehicleRef::lengthCm), 100, QStringLiteral("13.6"))};
    } else {
        m_texts = {figure(weight, 1000, mode.weight), axles ? axlesText : mode.axles,
                   figure(v(&VehicleRef::heightCm), 100, QStringLiteral("4")),
                   figure(v(&VehicleRef::widthCm), 100, QStringLiteral("2.55")),
                   figure(v(&VehicleRef::lengthCm), 100, mode.length)};
    }
    emit updated();
}

// Works once; repeated calls do not report again.
void VehicleSpecsFormModel::start()
{
    if (m_started)
        return;
    m_started = true;
    emit reported();
}

// Each setter calls this last, after its member is stored, because the owner's handler reads the
// state through report() during the signal.
void VehicleSpecsFormModel::changed()
{
    emit updated();
    if (m_started)
        emit reported();
}

// The car form takes precedence over the towed one, in the same order that rows() and report()
// test the flags.
QString VehicleSpecsFormModel::form() const
{
    return m_carOnly ? QStringLiteral("car") : m_towed ? QStringLiteral("towed") : QStringLiteral("motor");
}

QVariantMap VehicleSpecsFormModel::texts() const
{
    return {{keyWeight, m_texts.weight}, {keyAxles, m_texts.axles}, {keyHeight, m_texts.height},
            {keyWidth, m_texts.width},   {keyLength, m_texts.length}};
}

// Only the layout and the help texts vary. The keys are the same in both modes, so switching the
// mode keeps each text with its field.
QVariantList VehicleSpecsFormModel::rows() const
{
    if (m_carOnly)
        return {};
    if (m_towed) {
        const QString optional = say("по избор");
        return {QVariantList{field(keyLength, "Дължина", "м"), field(keyAxles, "Оси", "бр")},
                QVariantList{field(keyWeight, "Макс. тегло", "т", optional), field(keyHeight, "Височина", "м", optional),
                             field(keyWidth, "Ширина", "м")}};
    }
    const bool c = m_combined;
    return {QVariantList{field(keyWeight, c ? "Общо тегло" : "Макс. тегло", "т",
                               c ? say("с ремаркето, максимално") : say("на камиона")),
                         field(keyAxles, "Оси", "бр", c ? say("общо") : say("на камиона"))},
            QVariantList{field(keyHeight, "Височина", "м"), field(keyWidth, "Ширина", "м"),
                         field(keyLength, "Дължина", "м", c ? say("на състава") : say("на камиона"))}};
}

QVariantList VehicleSpecsFormModel::modes() const
{
    return {QVariantMap{{QStringLiteral("value"), true},
                        {QStringLiteral("label"), say("Целият състав")},
                        {QStringLiteral("icon"), QStringLiteral("local_shipping")}},
            QVariantMap{{QStringLiteral("value"), false},
                        {QStringLiteral("label"), say("Само камионът")},
                        {QStringLiteral("icon"), QStringLiteral("settings")}}};
}

QString VehicleSpecsFormModel::modeNote() const
{
    return m_combined ? say("Тегло, оси и дължина заедно с ремаркето – както в повечето навигации.")
                      : say("Само за камиона. Ремаркето въвеждаш отделно в гаража и маршрутът ги събира.");
}

QString VehicleSpecsFormModel::euroHeading()
{
    return say("Евро категория (за тол таксите и зелените зони)");
}

QVariantList VehicleSpecsFormModel::euroChips() const
{
    QVariantList out;
    for (const QString &value : euroValues()) {
        // This value is not offered for cars.
        if (m_carOnly && value == u"eev")
            continue;
        out.append(QVariantMap{{QStringLiteral("value"), value},
                               {QStringLiteral("label"), euroLabel(value)},
                               {QStringLiteral("chosen"), value == m_euro}});
    }
    return out;
}

// Returns a writable reference, and any key it does not know lands on length. setText() therefore
// checks the key before calling it.
QString &VehicleSpecsFormModel::textOf(const QString &key)
{
    if (key == keyWeight)
        return m_texts.weight;
    if (key == keyAxles)
        return m_texts.axles;
    if (key == keyHeight)
        return m_texts.height;
    if (key == keyWidth)
        return m_texts.width;
    return m_texts.length;
}

void VehicleSpecsFormModel::setText(const QString &key, const QString &text)
{
    if (key != keyWeight && key != keyAxles && key != keyHeight && key != keyWidth && key != keyLength)
        return;
    QString &slot = textOf(key);
    // An unchanged text ends here, so a field that writes back what it was just given causes no
    // further signal.
    if (slot == text)
        return;
    slot = text;
    changed();
}

void VehicleSpecsFormModel::setCombined(bool combined)
{
    if (combined == m_combined)
        return;
    // Figures the driver has not touched follow the mode; edited ones stay as they are.
    const Texts from = modeStart(m_combined);
    // All three must still match the start texts. An untouched 40 / 5 / 16.5 becomes 18 / 2 / 6,
    // but with the weight edited to 38 none of the three moves. The comparison is by text, so
    // "40.0" counts as edited.
    if (m_texts.weight == from.weight && m_texts.axles == from.axles && m_texts.length == from.length) {
        const Texts to = modeStart(combined);
        m_texts.weight = to.weight;
        m_texts.axles = to.axles;
        m_texts.length = to.length;
    }
    m_combined = combined;
    changed();
}

void VehicleSpecsFormModel::chooseEuro(const QString &value)
{
    if (!euroValues().contains(value) || value == m_euro)
        return;
    m_euro = value;
    changed();
}

// Built afresh from the texts on every call, and valid() calls it too, so it must stay free of
// side effects.
std::optional<Json> VehicleSpecsFormModel::report() const
{
    // The car form has no figures to check, so it is valid whatever the texts hold.
    if (m_carOnly)
        return Json{{"emission_class", json::str(m_euro)}};
    if (m_towed) {
        const auto length = inRange(m_texts.length, kLength);
        const auto axles = inRange(m_texts.axles, kAxles);
        // The optional figures: no number is fine, a number must be in range.
        const auto optional = [](const QString &text, Range range, double factor, bool &ok) -> Json {
            const auto v = readNumber(text);
            // The key is still sent, with null as its value, when there is no number.
            if (!v)
                return Json();
            if (!within(*v, range))
                ok = false;
            return whole(*v, factor);
        };
        // Starts from the two required figures; each optional one can then turn it false through
        // the reference. The map is given out only if it is still true at the end.
        bool ok = length && axles;
        Json out = Json::object();
        if (length)
            out["length_cm"] = whole(*length, 100);
        if (axles)
            out["axles"] = whole(*axles, 1);
        out["max_weight_kg"] = optional(m_texts.weight, kWeight, 1000, ok);
        out["height_cm"] = optional(m_texts.height, kHeight, 100, ok);
        out["width_cm"] = optional(m_texts.width, kWidth, 100, ok);
        return ok ? std::optional(out) : std::nullopt;
    }
    const auto weight = inRange(m_texts.weight, kWeight);
    const auto axles = inRange(m_texts.axles, kAxles);
    const auto height = inRange(m_texts.height, kHeight);
    const auto width = inRange(m_texts.width, kWidth);
    const auto length = inRange(m_texts.length, kLength);
    // One missing or out-of-range figure withholds the whole report; no partial map reaches the
    // owner.
    if (!weight || !axles || !height || !width || !length)
        return std::nullopt;
    Json out = Json::object();
    // Tonnes become kilograms and metres become centimetres: "16.5" in the length field goes out
    // as 1650.
    out["max_weight_kg"] = whole(*weight, 1000);
    out["axles"] = whole(*axles, 1);
    out["height_cm"] = whole(*height, 100);
    out["width_cm"] = whole(*width, 100);
    out["length_cm"] = whole(*length, 100);
    out["emission_class"] = json::str(m_euro);
    out["specs_combined"] = m_combined;
    return out;
}

QString VehicleSpecsFormModel::euroLabel(const QString &value)
{
    if (value == u"euro3")
        return say("Евро 3");
    if (value == u"euro4")
        return say("Евро 4");
    if (value == u"euro5")
        return say("Евро 5");
    if (value == u"eev")
        return QStringLiteral("EEV");
    if (value == u"euro6")
        return say("Евро 6");
    if (value == u"electric")
        return say("Електрически");
    return value;
}

// Independent of the system's locale. The text must be a number from end to end, so "4,2" gives
// 4.2 while "4 m" and "1e3" give nothing.
std::optional<double> VehicleSpecsFormModel::readNumber(const QString &text)
{
    const std::string s = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toStdString();
    if (s.empty())
        return std::nullopt;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // from_chars stops at the first character it cannot use and still reports success, hence the
    // test that it reached the end. It also accepts "inf", which isfinite() turns away.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The reverse of whole(): 1650 with divisor 100 gives "16.5". The fallback is used only when there
// is no value; a stored 0 is shown as "0".
QString VehicleSpecsFormModel::figure(std::optional<std::int64_t> value, double divisor, const QString &fallback)
{
    if (!value)
        return fallback;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, double(*value) / divisor);
    if (error != std::errc())
        return QString::number(double(*value) / divisor);
    // to_chars writes no terminating zero, so the length has to be passed.
    return QString::fromLatin1(buffer, end - buffer);
}

// The connection ends with `owner` or `form`, whichever goes first. The lambda also uses this
// object, so `owner` must not outlive it; both callers pass themselves.
void SpecsOwner::follow(QObject *owner, VehicleSpecsFormModel *form, std::function<void()> onReport)
{
    if (!form)
        return;
    QObject::connect(form, &VehicleSpecsFormModel::reported, owner, [this, form, onReport = std::move(onReport)] {
        // Stored before the callback runs, so that onReport already sees the new specs. An invalid
        // form clears the earlier report.
        m_specs = form->report();
        if (onReport)
            onReport();
    });
}

} // namespace corvane::ui::vehicles
