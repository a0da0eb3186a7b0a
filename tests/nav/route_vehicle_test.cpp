/*
 * Checks the note telling a driver which vehicle a route was computed for and which of its data
 * had to be assumed. Each case puts a "vehicle" object into a minimal reply and compares the whole
 * text, or expects no note at all. A further test switches the language, which is state shared by
 * the whole process, and has to switch it back.
 */
#include "i18n/lang.h"
#include "nav/route_vehicle.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::nav;

namespace {

struct NoteCase {
    const char *what;
    // A nullptr leaves the member out of the reply altogether, which differs from an empty object.
    const char *vehicle; // JSON of the "vehicle" member
    // Chooses the closing hint: true points to the driver's own “Garage” page, false to the
    // office.
    bool individual;
    const char *note; // nullptr: no note
};

class VehicleNote : public ::testing::TestWithParam<NoteCase> {};

TEST_P(VehicleNote, IsWordForWord)
{
    const NoteCase &c = GetParam();
    Json reply = Json::parse(R"({"distance_m": 1, "duration_s": 1})");
    if (c.vehicle)
        reply["vehicle"] = Json::parse(c.vehicle);
    const auto note = RouteVehicle::note(reply, c.individual);
    if (!c.note)
        EXPECT_FALSE(note) << note->toStdString();
    else
        EXPECT_EQ(note, QString::fromUtf8(c.note));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleNote,
    ::testing::Values(
        NoteCase{"tractor for a company driver",
                 R"({"mode": "truck", "kind": "tractor", "trailers": 1, "grossWeightKg": 40000, "heightCm": 400,
                     "assumed": ["axles", "trailer"]})",
                 false,
                 "Маршрутът е за влекач с полуремарке (40 т, височина 4 м): не е избрано ремарке и липсват брой оси. "
                 "Офисът може да ги попълни в данните на камиона."},
        NoteCase{"only the trailer assumed",
                 R"({"mode": "truck", "kind": "tractor", "trailers": 1, "grossWeightKg": 40000, "heightCm": 400,
                     "assumed": ["trailer"]})",
                 false, "Маршрутът е за влекач с полуремарке (40 т, височина 4 м): не е избрано ремарке."},
        NoteCase{"no sizes for an individual driver", R"({"mode": "truck", "assumed": ["weight"]})", true,
                 "Маршрутът е за камион (): липсват тегло. Попълнете ги в „Гараж“."},
        NoteCase{"van with fractions",
                 R"({"mode": "truck", "kind": "van", "grossWeightKg": 3490, "heightCm": 325, "lengthCm": 610,
                     "assumed": ["width", "unknown", "length", "height"]})",
                 true, "Маршрутът е за бус (3.49 т, височина 3.25 м, дължина 6.1 м): липсват ширина, дължина, височина. "
                       "Попълнете ги в „Гараж“."},
        NoteCase{"rigid with trailers", R"({"mode": "truck", "kind": "rigid", "trailers": 2, "assumed": ["trailer", 7]})",
                 true, "Маршрутът е за камион с ремарке (): не е избрано ремарке."},
        NoteCase{"tractor alone", R"({"mode": "truck", "kind": "tractor", "trailers": null, "assumed": ["axles"]})",
                 false, "Маршрутът е за влекач (): липсват брой оси. Офисът може да ги попълни в данните на камиона."},
        NoteCase{"not a truck", R"({"mode": "car", "assumed": ["weight"]})", false, nullptr},
        NoteCase{"nothing assumed", R"({"mode": "truck", "assumed": []})", false, nullptr},
        NoteCase{"assumed is not a list", R"({"mode": "truck", "assumed": "weight"})", false, nullptr},
        NoteCase{"only unknown fields", R"({"mode": "truck", "assumed": ["colour"]})", false, nullptr},
        NoteCase{"no profile", nullptr, false, nullptr}),
    [](const auto &info) {
        std::string name;
        for (char c : std::string(info.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(VehicleNote, IsTranslatedBeforeItIsFilled)
{
    test::Sandbox sandbox;
    test::run(Lang::instance().set(Lang::kEnglish));
    // The reply has no distance or duration, so the note depends on the vehicle member alone.
    // Height is missing too, hence just the weight in the parentheses.
    const Json reply = Json::parse(R"({"vehicle": {"mode": "truck", "kind": "tractor", "trailers": 1,
        "grossWeightKg": 40000, "assumed": ["axles", "trailer"]}})");
    const auto note = RouteVehicle::note(reply, true);
    // Restored before the comparison, so that the tests which expect Bulgarian texts are not
    // affected by this one. The note was built earlier and keeps its English text.
    test::run(Lang::instance().set(Lang::kBulgarian));
    EXPECT_EQ(note, "The route is for tractor with semi-trailer (40 t): no trailer selected and missing number of "
                    "axles. Fill them in under “Garage”.");
}

} // namespace
