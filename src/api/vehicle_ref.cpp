/*
 * Turns the server's JSON into vehicles and assignments and answers questions about them. An
 * assignment reads its vehicle and its trailer through the same vehicle parser, so an unusable
 * trailer fails the whole assignment. Optional values that were not sent stay unset, and the
 * weight and measure checks work on that difference.
 */
#include "api/vehicle_ref.h"

namespace corvane {

namespace {

// Reads a/b, where a missing or null object on the way gives none.
const Json &orNull(const Json &object, const char *key)
{
    // Static, because callers keep the returned reference beyond this call.
    static const Json null;
    const Json *m = json::optObject(object, key);
    return m ? *m : null;
}

} // namespace

VehicleRef VehicleRef::fromJson(const Json &o)
{
    if (!o.is_object())
        throw json::JsonError("a vehicle must be an object");
    VehicleRef v;
    v.id = json::requireInt(o, "id");
    v.plate = json::requireString(o, "plate");
    v.type = json::requireString(o, "type");
    v.tachographName = json::optString(o, "tachograph_name");
    // Walks current_assignment, driver, name; a vehicle without a driver ends up reading from the
    // shared null and gets no name.
    v.driverName = json::optString(orNull(orNull(o, "current_assignment"), "driver"), "name");
    v.maxWeightKg = json::optNumberAsInt(o, "max_weight_kg");
    v.axles = json::optNumberAsInt(o, "axles");
    v.heightCm = json::optNumberAsInt(o, "height_cm");
    v.widthCm = json::optNumberAsInt(o, "width_cm");
    v.lengthCm = json::optNumberAsInt(o, "length_cm");
    v.emissionClass = json::optString(o, "emission_class");
    v.specsCombined = json::optBool(o, "specs_combined");
    const Json &coupled = orNull(o, "coupled_trailer");
    v.coupledTrailerId = json::optInt(coupled, "id");
    v.coupledTrailerPlate = json::optString(coupled, "plate");
    v.coupledTrailerType = json::optString(coupled, "type");
    v.coupledToPlate = json::optString(orNull(o, "coupled_to"), "plate");
    return v;
}

bool VehicleRef::isLight() const
{
    if (type == u"car")
        return true;
    // The bound is inclusive: a van of 3500 kg is light, one of 3501 kg is not.
    return type == u"van" && (!maxWeightKg || *maxWeightKg <= 3500);
}

bool VehicleRef::towed() const { return type == u"trailer" || type == u"semitrailer"; }

bool VehicleRef::specsOk() const
{
    // Tests whether each measure is present, not its value. A car passes with none of them, while
    // a truck lacking only its emission class does not.
    return isLight() || (maxWeightKg && axles && heightCm && widthCm && lengthCm && emissionClass);
}

Assignment Assignment::fromJson(const Json &o)
{
    if (!o.is_object())
        throw json::JsonError("an assignment must be an object");
    Assignment a{VehicleRef::fromJson(json::requireObject(o, "vehicle")), std::nullopt};
    if (const Json *t = json::member(o, "trailer"))
        a.trailer = VehicleRef::fromJson(*t);
    return a;
}

QString Assignment::label() const
{
    if (!trailer)
        return vehicle.plate;
    return vehicle.plate + QStringLiteral(" + ") + trailer->plate;
}

} // namespace corvane
