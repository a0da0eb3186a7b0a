/*
 * Measures the results of the colour schemes, the tonal palette, the ink picking, the icon lookup
 * and the text font. Schemes come by value from appScheme(), lightScheme() and generateScheme(),
 * and the tests read their fields through contrastRatio() or toLab(), so generated colours are
 * judged by how they read, while the app's own are pinned to exact values as well. Theme objects
 * are made afresh in the tests that need one. The font checks need a running Qt GUI application,
 * and the text font has to be loaded with Theme::loadFonts() before a QFont asks for it.
 */
#include "ui/color_scheme.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::ui;

TEST(Theme, AppSchemeCarriesTheBrandColours)
{
    // The pointer to member lets one loop read the same field from both schemes, so a new role
    // needs just one more row.
    struct Row {
        const char *role;
        QColor ColorScheme::*field;
        const char *plain, *oled;
    };
    // OLED changes the surfaces and nothing else in this table: surface goes from #15171a to
    // #000000, while the primary roles and onSurface are equal in both columns. onPrimary has the
    // value of the plain surface but must not follow it to black.
    const std::vector<Row> rows = {
        {"primary", &ColorScheme::primary, "#ffd21f", "#ffd21f"},
        {"onPrimary", &ColorScheme::onPrimary, "#15171a", "#15171a"},
        {"primaryContainer", &ColorScheme::primaryContainer, "#3a3420", "#3a3420"},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, "#ffe680", "#ffe680"},
        {"surface", &ColorScheme::surface, "#15171a", "#000000"},
        {"onSurface", &ColorScheme::onSurface, "#efeee9", "#efeee9"},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, "#101214", "#000000"},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, "#1b1d21", "#0a0a0b"},
        {"surfaceContainer", &ColorScheme::surfaceContainer, "#1f2226", "#101012"},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, "#26292e", "#17181a"},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, "#2e3238", "#1f2022"},
    };
    const ColorScheme plain = appScheme(false), oled = appScheme(true);
    EXPECT_TRUE(plain.dark);
    for (const auto &r : rows) {
        // QColor::name() gives lower-case #rrggbb without alpha, so the expected texts have to be
        // written in that form.
        EXPECT_EQ((plain.*r.field).name(), r.plain) << r.role;
        EXPECT_EQ((oled.*r.field).name(), r.oled) << r.role;
    }
}

TEST(Theme, GeneratedSchemesKeepTextReadable)
{
    // Each pair has its own floor: 7 for the main text on the main surface, 4.5 for the other text
    // pairs and 3 for the outline, which is not text.
    struct Pair {
        const char *name;
        QColor ColorScheme::*fg, ColorScheme::*bg;
        double minimum;
    };
    // onSurface is tried on surfaceContainerHighest as well as on surface, because the container's
    // tone lies closer to the text than the surface's does and so leaves less contrast.
    const std::vector<Pair> pairs = {
        {"onPrimary/primary", &ColorScheme::onPrimary, &ColorScheme::primary, 4.5},
        {"onPrimaryContainer/primaryContainer", &ColorScheme::onPrimaryContainer, &ColorScheme::primaryContainer, 4.5},
        {"onSecondaryContainer/secondaryContainer", &ColorScheme::onSecondaryContainer, &ColorScheme::secondaryContainer, 4.5},
        {"onTertiary/tertiary", &ColorScheme::onTertiary, &ColorScheme::tertiary, 4.5},
        {"onError/error", &ColorScheme::onError, &ColorScheme::error, 4.5},
        {"onSurface/surface", &ColorScheme::onSurface, &ColorScheme::surface, 7.0},
        {"onSurface/surfaceContainerHighest", &ColorScheme::onSurface, &ColorScheme::surfaceContainerHighest, 4.5},
        {"onSurfaceVariant/surfaceContainerHigh", &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainerHigh, 4.5},
        {"onInverseSurface/inverseSurface", &ColorScheme::onInverseSurface, &ColorScheme::inverseSurface, 4.5},
        {"outline/surface", &ColorScheme::outline, &ColorScheme::surface, 3.0},
    };
    // The braced list is an initializer list, so its elements must share one type, here a pair of
    // a C string and a ColorScheme. The generated dark scheme is tested beside the app's, since
    // the app's pins surfaces of its own.
    for (const auto &[label, scheme] : {std::pair{"light", lightScheme()}, std::pair{"dark", generateScheme(kSeed, true)},
                                        std::pair{"app", appScheme(false)}, std::pair{"oled", appScheme(true)}}) {
        for (const auto &p : pairs)
            EXPECT_GE(contrastRatio(scheme.*p.fg, scheme.*p.bg), p.minimum) << label << " " << p.name;
    }
}

// Badges and chips in the colours the screens give them (road stops' badges, speed and status
// colours): the label's ink reads at 4.5:1 or more, white where white does.
TEST(Theme, TheInkOnABadgeReadsOnItsColour)
{
    // By the WCAG formula white on 0xFFEF6C00 gets only about 3.1:1, so that badge needs dark ink.
    // The flag records which side of the 4.5 limit white falls on for a colour.
    const struct {
        quint32 color;
        bool white;
    } cases[] = {{0xFFEF6C00, false}, {0xFFFFA000, false}, {0xFFFFD21F, false}, {0xFF2E7D32, true},
                 {0xFF00838F, true},  {0xFF1565C0, true},  {0xFFC62828, true},  {0xFFD32F2F, true}};
    for (const auto &c : cases) {
        const QColor background = QColor::fromRgba(c.color);
        // With one argument inkOn() picks an ink for the background. The overload with two
        // arguments, tested further down, adapts a given colour instead.
        const QColor ink = inkOn(background);
        EXPECT_EQ(ink == QColor(Qt::white), c.white) << background.name().toStdString();
        // The flag alone would accept a dark ink that is too pale, so the ratio is measured too.
        EXPECT_GE(contrastRatio(ink, background), 4.5) << background.name().toStdString();
    }
}

TEST(Theme, TonesHaveTheirLightnessAndTheSeedsHue)
{
    const TonalPalette seed = TonalPalette::fromColor(kSeed);
    // Tones are Lab lightness values: tone 40 has to come back from toLab() as an l between 39.4
    // and 40.6.
    for (double tone : {10.0, 20.0, 40.0, 50.0, 80.0, 90.0, 95.0}) {
        const QColor c = seed.tone(tone);
        const Lab lab = toLab(c);
        EXPECT_NEAR(lab.l, tone, 0.6) << tone;
        // Hue is kept wherever the colour has enough colour to have one.
        if (std::hypot(lab.a, lab.b) > 10) {
            // atan2 gives -180 to 180 degrees, while the palette's hue is compared on a 0 to 360
            // scale, so a negative angle such as -90 is moved to 270 first.
            const double hue = std::atan2(lab.b, lab.a) * 180 / M_PI;
            EXPECT_NEAR(hue < 0 ? hue + 360 : hue, seed.hue(), 3.0) << tone;
        }
    }
    // The seed itself lies on its own palette.
    const Lab lab = toLab(kSeed);
    // Asking the palette for the seed's own lightness has to lead back to the seed. The three
    // channel differences may add up to 6, for example 2 in each channel.
    const QColor again = seed.tone(lab.l);
    EXPECT_LE(std::abs(again.red() - kSeed.red()) + std::abs(again.green() - kSeed.green())
                  + std::abs(again.blue() - kSeed.blue()), 6);
    // The two ends are exact, with no tolerance: at lightness 0 and 100 no trace of the seed's hue
    // may remain.
    EXPECT_EQ(seed.tone(0), QColor(Qt::black));
    EXPECT_EQ(seed.tone(100), QColor(Qt::white));
}

TEST(Theme, LightAndDarkSurfacesAreOrdered)
{
    // The generated dark scheme is used here, not appScheme(), so this tests the order that
    // generateScheme() itself produces.
    const ColorScheme light = lightScheme(), dark = generateScheme(kSeed, true);
    auto l = [](const QColor &c) { return toLab(c).l; };
    // In the light scheme the containers get darker from Lowest to Highest, in the dark one
    // lighter. The comparisons are strict, so two levels with the same lightness fail.
    EXPECT_GT(l(light.surfaceContainerLowest), l(light.surfaceContainerLow));
    EXPECT_GT(l(light.surfaceContainerLow), l(light.surfaceContainerHighest));
    EXPECT_LT(l(dark.surfaceContainerLowest), l(dark.surfaceContainerLow));
    EXPECT_LT(l(dark.surfaceContainerLow), l(dark.surfaceContainerHighest));
    EXPECT_GT(l(light.surface), 90);
    EXPECT_LT(l(dark.surface), 10);
}

TEST(Theme, FollowsDarkAndOled)
{
    // A new Theme starts dark with OLED off, which is why its first surface is the plain app
    // scheme's #15171a.
    Theme theme;
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.surface().name(), "#15171a");
    theme.setOled(true);
    EXPECT_EQ(theme.surface().name(), "#000000");
    // OLED is still on at this point. It must have no effect once the theme is light, so the
    // surface has to equal the light scheme's.
    theme.setDark(false);
    EXPECT_EQ(theme.surface(), lightScheme().surface);
}

TEST(Theme, StateColoursAsInkReadOnEverySurfaceOfTheScheme)
{
    // The state colours come from a default, dark theme and are then laid on the light scheme too,
    // which makes inkOn() darken them there instead of lightening them.
    const Theme palette;
    // Five colours are the theme's own and three are fixed values. With six surfaces in three
    // schemes that makes 8 x 6 x 3 = 144 combinations.
    const QColor states[] = {palette.green(), palette.orange(), palette.red(), palette.blue(), palette.grey(),
                             QColor("#2E9E4F"), QColor("#F08C00"), QColor("#1E6FD9")};
    for (const auto &[label, scheme] : {std::pair{"light", lightScheme()}, std::pair{"app", appScheme(false)},
                                        std::pair{"oled", appScheme(true)}}) {
        const QColor surfaces[] = {scheme.surface, scheme.surfaceContainerLowest, scheme.surfaceContainerLow,
                                   scheme.surfaceContainer, scheme.surfaceContainerHigh, scheme.surfaceContainerHighest};
        for (const QColor &state : states) {
            for (const QColor &surface : surfaces) {
                // The first argument is the colour to adapt and the second is what it lies on;
                // swapping them would measure the wrong colour.
                const QColor ink = inkOn(state, surface);
                EXPECT_GE(contrastRatio(ink, surface), 4.5) << label << " " << state.name().toStdString() << " as "
                                                          << ink.name().toStdString() << " on "
                                                          << surface.name().toStdString();
                // It stays the same colour, only darker or lighter.
                if (state.hslSaturation() > 40) {
                    // Near-greys are skipped by the saturation test: hslHue() is -1 for a pure
                    // grey, and with little colour a small channel change turns the hue a long
                    // way.
                    EXPECT_LE(std::abs(ink.hslHue() - state.hslHue()), 6) << label << " " << state.name().toStdString();
                }
            }
        }
    }
    // A colour that already reads is left as it is.
    EXPECT_EQ(inkOn(QColor("#ffa726"), appScheme(false).surface).name(), "#ffa726");
    // The same holds for a dark colour on a light surface, so leaving a colour alone doesn't
    // depend on the direction.
    EXPECT_EQ(inkOn(QColor("#1e1e1e"), lightScheme().surfaceContainerHighest).name(), "#1e1e1e");
    // Theme::ink() must agree with the free function, so screens may use either.
    EXPECT_EQ(Theme().ink(QColor("#66bb6a"), lightScheme().surface), inkOn(QColor("#66bb6a"), lightScheme().surface));
}

TEST(Icons, NamesMapToGlyphsOfTheIconFont)
{
    EXPECT_GT(iconCount(), 2000);
    // The raw font is read straight from the resource, so the glyph checks below look at this file
    // and not at a substitute font of the system.
    QRawFont font(QStringLiteral(":/corvane/fonts/MaterialIcons-Regular.ttf"), 24);
    ASSERT_TRUE(font.isValid());
    // Text drawn with the icon font finds it by family name, so the theme's name has to match the
    // one inside the file.
    EXPECT_EQ(font.familyName(), Theme().iconFontFamily());
    // Icons the app's screens use.
    for (const char *name : {"assignment", "map", "speed", "chat_bubble", "settings", "navigation", "do_not_disturb_on",
                             "contrast", "shield", "check", "expand_more", "drag_handle", "refresh", "chevron_left",
                             "chevron_right", "close", "10k"}) {
        const auto cp = iconCodepoint(QString::fromLatin1(name));
        // Stops the test before the optional is dereferenced on the next line.
        ASSERT_TRUE(cp.has_value()) << name;
        // supportsCharacter() also has a QChar overload; the cast to uint chooses the one that
        // takes a whole code point.
        EXPECT_TRUE(font.supportsCharacter(uint(*cp))) << name;
    }
    EXPECT_EQ(iconCodepoint(u"map"), char32_t(0xe55b));
    EXPECT_FALSE(iconCodepoint(u"no_such_icon").has_value());
    EXPECT_FALSE(iconCodepoint(u"").has_value());
    EXPECT_TRUE(iconGlyph(u"Map").isEmpty()) << "names are exact";
    // Outlined forms the font lacks stand for the filled icon; ones it has stay their own.
    EXPECT_EQ(iconCodepoint(u"weekend_outlined"), iconCodepoint(u"weekend"));
    // This name ends in "_outline", not "_outlined", and has a code point of its own.
    EXPECT_EQ(iconCodepoint(u"play_circle_outline"), char32_t(0xe039));
    // Without its suffix this name is empty, and the fallback must not turn that into an icon; nor
    // may it invent one for an unknown base name, as the next line checks.
    EXPECT_FALSE(iconCodepoint(u"_outlined").has_value());
    EXPECT_FALSE(iconCodepoint(u"no_such_icon_outlined").has_value());
}

TEST(Theme, TextFontHasCyrillicAndTabularDigits)
{
    // Must run before the QFont below is resolved, or Qt would match the family against the fonts
    // it already has.
    Theme::loadFonts();
    QFont font(Theme().fontFamily());
    font.setPixelSize(20);
    const QFontInfo info(font);
    // QFontInfo tells which font was really matched, so a silent substitution shows up here as
    // another family.
    EXPECT_EQ(info.family(), "Noto Sans");
    const QFontMetricsF metrics(font);
    for (QChar c : QStringLiteral("ЧМРжщЪюя"))
        EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
    // Digits of equal width keep a changing number from shifting its neighbours, so the advance of
    // 0 is the measure for 1 to 9.
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char d = '1'; d <= '9'; ++d)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(d)), zero) << d;
}
