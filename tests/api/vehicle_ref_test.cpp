/*
 * Pins down the rules for vehicles and assignments as read from the API's JSON. A vehicle's type
 * and weight decide whether it is light, and that in turn decides whether its measures must be
 * complete. The reading tests separate members that may be absent or null from those whose absence
 * or wrong kind fails the whole read. An assignment builds on the same vehicle reader for its
 * vehicle and its optional trailer.
 */
#include "api/vehicle_ref.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {
VehicleRef vehicle(const char *type, std::optional<std::int64_t> kg = std::nullopt)
{
    // Everything but type and weight keeps its default, so the measures are unset unless a test
    // fills them in.
    VehicleRef v;
    v.type = QString::fromLatin1(type);
    v.maxWeightKg = kg;
    return v;
}
} // namespace

TEST(VehicleRef, IsLightTable)
{
    // Weight matters only for a van: 3500 is still light, 3501 is not, and an unknown weight
    // counts as light. A car stays light even at 40000, and a truck is not light even at 3000.
    struct Case {
        const char *type;
        std::optional<std::int64_t> kg;
        bool light;
    } cases[] = {
        {"car", std::nullopt, true}, {"car", 40000, true},      {"van", std::nullopt, true},
        {"van", 3500, true},         {"van", 3501, false},      {"truck", 3000, false},
        {"tractor", std::nullopt, false}, {"trailer", 1000, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vehicle(c.type, c.kg).isLight(), c.light) << c.type << " " << c.kg.value_or(-1);
}

TEST(VehicleRef, SpecsOkNeedsAllSixMeasuresUnlessLight)
{
    VehicleRef full = vehicle("truck", 40000);
    full.axles = 5;
    full.heightCm = 400;
    full.widthCm = 255;
    full.lengthCm = 1650;
    full.emissionClass = "euro6";
    EXPECT_TRUE(full.specsOk());

    // Copies the complete truck and clears one measure, so each failure below is down to that
    // member alone. The parameter is a generic pointer to member because the measures are
    // optionals of different types.
    auto without = [&](auto field) {
        VehicleRef v = full;
        v.*field = std::nullopt;
        return v.specsOk();
    };
    EXPECT_FALSE(without(&VehicleRef::maxWeightKg));
    EXPECT_FALSE(without(&VehicleRef::axles));
    EXPECT_FALSE(without(&VehicleRef::heightCm));
    EXPECT_FALSE(without(&VehicleRef::widthCm));
    EXPECT_FALSE(without(&VehicleRef::lengthCm));
    EXPECT_FALSE(without(&VehicleRef::emissionClass));
    EXPECT_TRUE(vehicle("car").specsOk());
    EXPECT_TRUE(vehicle("van").specsOk());
    // At 7500 the van is no longer light, so its unset measures now count against it; the two
    // vehicles above pass without any.
    EXPECT_FALSE(vehicle("van", 7500).specsOk());
}

TEST(VehicleRef, ReadsNestedMembersAndTruncatesMeasures)
{
    // Fractions are cut, not rounded: 40000.9 gives 40000 and 399.5 gives 399. A null measure or a
    // null coupling reads as no value.
    const auto v = VehicleRef::fromJson(Json::parse(R"({
        "id": 7, "plate": "CA1234AB", "type": "tractor", "tachograph_name": "DTCO 4.1",
        "current_assignment": {"driver": {"name": "Иван"}},
        "max_weight_kg": 40000.9, "axles": 3, "height_cm": 399.5, "width_cm": 255, "length_cm": null,
        "emission_class": "euro6", "specs_combined": true,
        "coupled_trailer": {"id": 9, "plate": "CA5678XX", "type": "semitrailer"},
        "coupled_to": null})"));
    EXPECT_EQ(v.id, 7);
    EXPECT_EQ(v.driverName, QString("Иван"));
    EXPECT_EQ(v.maxWeightKg, 40000);
    EXPECT_EQ(v.heightCm, 399);
    EXPECT_EQ(v.lengthCm, std::nullopt);
    EXPECT_EQ(v.specsCombined, true);
    EXPECT_EQ(v.coupledTrailerId, 9);
    EXPECT_EQ(v.coupledTrailerType, QString("semitrailer"));
    EXPECT_EQ(v.coupledToPlate, std::nullopt);

    // A null driver inside a present assignment and a missing coupled_trailer both read as no
    // value instead of failing.
    const auto bare = VehicleRef::fromJson(Json::parse(R"({"id": 1, "plate": "X", "type": "car",
        "current_assignment": {"driver": null}})"));
    EXPECT_EQ(bare.driverName, std::nullopt);
    EXPECT_EQ(bare.coupledTrailerId, std::nullopt);
}

TEST(VehicleRef, RequiredMembersFailTheRead)
{
    // In turn: no id, an id given as text, no plate, a null type, and a root that is not an
    // object.
    for (const char *text : {R"({"plate": "X", "type": "car"})", R"({"id": "7", "plate": "X", "type": "car"})",
                             R"({"id": 7, "type": "car"})", R"({"id": 7, "plate": "X", "type": null})", "[]"}) {
        EXPECT_THROW(VehicleRef::fromJson(Json::parse(text)), json::JsonError) << text;
    }
}

TEST(Assignment, ReadsTrailerAndLabel)
{
    const auto a = Assignment::fromJson(Json::parse(R"({"vehicle": {"id": 1, "plate": "CA1", "type": "truck"},
                                                        "trailer": {"id": 2, "plate": "CA2", "type": "trailer"}})"));
    EXPECT_EQ(a.label(), "CA1 + CA2");
    EXPECT_TRUE(a.trailer->towed());
    const auto solo = Assignment::fromJson(Json::parse(R"({"vehicle": {"id": 1, "plate": "CA1", "type": "truck"},
                                                           "trailer": null})"));
    EXPECT_EQ(solo.label(), "CA1");
    // The trailer may be null, but an assignment without a vehicle is refused.
    EXPECT_THROW(Assignment::fromJson(Json::parse(R"({"trailer": null})")), json::JsonError);
}
