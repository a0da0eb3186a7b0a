/*
 * Runs the vehicle form's model without any QML: a test configures it, types texts or changes the
 * mode, and compares the texts, the validity and the JSON report that come out. Figures go in as
 * tonnes and metres and come out as whole kilograms and centimetres. The signal spy counts
 * reports, which start only with start(), so tests that look at the content alone read report()
 * directly and never call it. Reports are compared as text, which fixes the order of their members
 * too.
 */
#include "ui/vehicles/vehicle_specs_form.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace corvane;
using namespace corvane::ui::vehicles;

namespace {

// A model without a report gives "none", which is no JSON text, so one string comparison covers
// both whether there is a report and what it holds.
std::string dump(const std::optional<Json> &report)
{
    return report ? json::dump(*report).toStdString() : "none";
}


struct Form {
    // The spy is connected in the initialiser list, before configure() runs, so a report sent too
    // early from there would be counted as well.
    explicit Form(std::optional<VehicleRef> vehicle = std::nullopt, bool towed = false, bool carOnly = false)
        : spy(&model, &VehicleSpecsFormModel::reported)
    {
        model.configure(vehicle, towed, carOnly);
    }
    QString text(const char *key) const { return model.texts().value(key).toString(); }
    std::string report() const { return dump(model.report()); }

    // Must stay declared before the spy: members are built in this order, and the spy connects to
    // a finished model.
    VehicleSpecsFormModel model;
    QSignalSpy spy;
};

// Sets no measures and no emission class; a test adds those it needs.
VehicleRef stored(const char *type)
{
    VehicleRef v;
    v.id = 4;
    v.plate = "CA1234AB";
    v.type = type;
    return v;
}

TEST(VehicleSpecsForm, UntouchedMotorVehicleReportsAfterItsFirstFrameOnly)
{
    Form f;
    f.model.setText("height", "4.1");
    f.model.setText("height", "4");
    EXPECT_EQ(f.spy.count(), 0); // nothing before the first frame
    f.model.start();
    ASSERT_EQ(f.spy.count(), 1);
    // The two edits made before start() are folded into this single report: height "4" gives 400,
    // and the untouched length 16.5 gives 1650.
    EXPECT_EQ(f.report(), R"({"max_weight_kg":40000,"axles":5,"height_cm":400,"width_cm":255,"length_cm":1650,)"
                          R"("emission_class":"euro6","specs_combined":true})");
    f.model.setText("axles", "6");
    f.model.chooseEuro("euro5");
    f.model.setCombined(false);
    // One report from start() and one from each of the three changes.
    EXPECT_EQ(f.spy.count(), 4);
}

TEST(VehicleSpecsForm, ModeSwitchSwapsOnlyUntouchedFigures)
{
    Form f;
    f.model.start();
    // A new motor vehicle starts in the combined mode with 40 t, 5 axles and 16.5 m; for the truck
    // alone these become 18 t, 2 axles and 6 m.
    f.model.setCombined(false);
    EXPECT_EQ(f.text("weight"), "18");
    EXPECT_EQ(f.text("axles"), "2");
    EXPECT_EQ(f.text("length"), "6");
    EXPECT_EQ(f.report(), R"({"max_weight_kg":18000,"axles":2,"height_cm":400,"width_cm":255,"length_cm":600,)"
                          R"("emission_class":"euro6","specs_combined":false})");
    // Figures swapped in by the mode do not count as edited, so switching back brings the combined
    // ones again.
    f.model.setCombined(true);
    EXPECT_EQ(f.text("weight"), "40");
    EXPECT_EQ(f.text("axles"), "5");
    EXPECT_EQ(f.text("length"), "16.5");

    // An edited weight keeps all three; height and width never follow the mode.
    f.model.setText("weight", "39");
    f.model.setText("height", "3.9");
    f.model.setCombined(false);
    EXPECT_EQ(f.text("weight"), "39");
    EXPECT_EQ(f.text("axles"), "5");
    EXPECT_EQ(f.text("length"), "16.5");
    EXPECT_EQ(f.text("height"), "3.9");
    // The mode does change even though the edited figures stay.
    EXPECT_FALSE(f.model.combined());
    const int reports = f.spy.count();
    f.model.setCombined(false); // the same mode again: nothing happens
    EXPECT_EQ(f.spy.count(), reports);
}

TEST(VehicleSpecsForm, StartTextsOfStoredAndNewVehicles)
{
    VehicleRef truck = stored("truck");
    truck.maxWeightKg = 18500;
    truck.axles = 2;
    truck.heightCm = 400;
    truck.widthCm = 255;
    truck.lengthCm = 1650;
    Form f(truck);
    EXPECT_EQ(f.model.texts(), (QVariantMap{{"weight", "18.5"}, {"axles", "2"}, {"height", "4"}, {"width", "2.55"},
                                            {"length", "16.5"}}));
    EXPECT_FALSE(f.model.combined()); // a weight without "specs_combined": the truck alone

    // Without a stored weight the truck starts combined, as a new one does; with a weight, only
    // the stored flag makes it so.
    VehicleRef bare = stored("truck");
    EXPECT_TRUE(Form(bare).model.combined());
    bare.maxWeightKg = 40000;
    bare.specsCombined = true;
    EXPECT_TRUE(Form(bare).model.combined());

    // A towed vehicle starts with weight and height empty. They are optional and reported as null,
    // while axles, width and length have starting figures.
    Form trailer(std::nullopt, true);
    EXPECT_EQ(trailer.model.texts(), (QVariantMap{{"weight", ""}, {"axles", "3"}, {"height", ""}, {"width", "2.55"},
                                                  {"length", "13.6"}}));
    EXPECT_EQ(trailer.report(), R"({"length_cm":1360,"axles":3,"max_weight_kg":null,"height_cm":null,"width_cm":255})");
    EXPECT_EQ(trailer.model.form(), "towed");
}

TEST(VehicleSpecsForm, ReadingAndRanges)
{
    struct Case {
        const char *key;
        const char *text;
        bool valid;
    } motor[] = {
        {"weight", "60", true},     {"weight", "0.5", true},   {"weight", "60.01", false}, {"weight", "0.4", false},
        {"weight", "abc", false},   {"height", "", false},     {"height", " 5 ", true},    {"height", "5.01", false},
        {"width", "2,55", true},    {"width", "3.5", false},   {"axles", "10", true},      {"axles", "11", false},
        {"length", "2", true},      {"length", "1.99", false}, {"length", "inf", false},   {"length", "nan", false},
        {"length", "1e1", false},   {"axles", "2.6", true},
    };
    for (const Case &c : motor) {
        // The other fields of a fresh form hold valid figures, so the typed one alone decides the
        // result.
        Form f;
        f.model.setText(c.key, c.text);
        EXPECT_EQ(f.model.valid(), c.valid) << c.key << " " << c.text;
    }

    Form comma;
    comma.model.setText("width", "2,55");
    comma.model.setText("axles", "2.6");
    // Needs rounding: 2.55 times 100 falls just below 255 in binary floating point, and cutting
    // the fraction off would give 254.
    EXPECT_EQ(comma.model.report()->at("width_cm"), 255);
    EXPECT_EQ(comma.model.report()->at("axles"), 3);

    // The trailer's optional figures: no number is fine, a number out of range is not.
    struct TrailerCase {
        const char *key;
        const char *text;
        const char *report;
    } trailer[] = {
        {"weight", "abc", R"({"length_cm":1360,"axles":3,"max_weight_kg":null,"height_cm":null,"width_cm":255})"},
        {"weight", "0.4", "none"},
        {"weight", "24", R"({"length_cm":1360,"axles":3,"max_weight_kg":24000,"height_cm":null,"width_cm":255})"},
        {"width", "", R"({"length_cm":1360,"axles":3,"max_weight_kg":null,"height_cm":null,"width_cm":null})"},
        {"length", "", "none"},
        {"axles", "x", "none"},
    };
    for (const TrailerCase &c : trailer) {
        Form f(std::nullopt, true);
        f.model.setText(c.key, c.text);
        EXPECT_EQ(f.report(), c.report) << c.key << " " << c.text;
    }
}

TEST(VehicleSpecsForm, CarFormOffersNoEevChipButKeepsAStoredEev)
{
    VehicleRef car = stored("car");
    car.emissionClass = "eev";
    Form f(car, false, true);
    EXPECT_EQ(f.model.form(), "car");
    EXPECT_TRUE(f.model.rows().isEmpty());
    QStringList values;
    for (const QVariant &chip : f.model.euroChips()) {
        values << chip.toMap().value("value").toString();
        // The stored class has no chip here, so none is chosen, yet the report below still carries
        // it.
        EXPECT_FALSE(chip.toMap().value("chosen").toBool());
    }
    EXPECT_EQ(values, (QStringList{"euro3", "euro4", "euro5", "euro6", "electric"}));
    EXPECT_EQ(f.report(), R"({"emission_class":"eev"})");
    f.model.start();
    f.model.chooseEuro("euro4");
    f.model.chooseEuro("euro4"); // the chosen chip again: still chosen, no new report
    // One report from start() and one from the first choice of euro4.
    EXPECT_EQ(f.spy.count(), 2);
    EXPECT_EQ(f.report(), R"({"emission_class":"euro4"})");

    EXPECT_EQ(Form().model.euroChips().size(), 6);
    EXPECT_EQ(VehicleSpecsFormModel::euroLabel("eev"), "EEV");
    EXPECT_EQ(VehicleSpecsFormModel::euroLabel("euro6"), "Евро 6");
    // A class without a label of its own is shown as its raw value.
    EXPECT_EQ(VehicleSpecsFormModel::euroLabel("euro7"), "euro7");
}

TEST(VehicleSpecsForm, LabelsFollowTheMode)
{
    Form f;
    // Reads the rows anew at each call, so it sees the label and help of the current mode, not
    // those from before the switch.
    const auto weightField = [&] { return f.model.rows().at(0).toList().at(0).toMap(); };
    EXPECT_EQ(weightField().value("label"), "Общо тегло");
    EXPECT_EQ(weightField().value("help"), "с ремаркето, максимално");
    f.model.setCombined(false);
    EXPECT_EQ(weightField().value("label"), "Макс. тегло");
    EXPECT_EQ(weightField().value("help"), "на камиона");
    EXPECT_EQ(f.model.modeNote(), "Само за камиона. Ремаркето въвеждаш отделно в гаража и маршрутът ги събира.");
}

TEST(VehicleSpecsForm, ShortestTextsOfStoredFigures)
{
    // The stored whole number is divided by the scale and loses its trailing zeros: 1650 over 100
    // gives "16.5", 400 gives "4". The last argument is the text used when nothing is stored.
    EXPECT_EQ(VehicleSpecsFormModel::figure(400, 100, {}), "4");
    EXPECT_EQ(VehicleSpecsFormModel::figure(255, 100, {}), "2.55");
    EXPECT_EQ(VehicleSpecsFormModel::figure(18500, 1000, {}), "18.5");
    EXPECT_EQ(VehicleSpecsFormModel::figure(1650, 100, {}), "16.5");
    EXPECT_EQ(VehicleSpecsFormModel::figure(333, 100, {}), "3.33");
    EXPECT_EQ(VehicleSpecsFormModel::figure(std::nullopt, 100, "x"), "x");
}

} // namespace
