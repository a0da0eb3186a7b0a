/*
 * Converts colours between sRGB and CIELAB, builds whole colour schemes from one seed and picks
 * readable ink by contrast. A seed goes through toLab to a hue and a chroma, from which the
 * palettes are made; tone then turns a lightness back into sRGB, giving up chroma where the screen
 * cannot show it. generateScheme fills the roles from a table of palettes and tones, and appScheme
 * lays fixed colours over the dark result. The ink functions stand apart from the palettes and
 * work on relative luminance alone.
 */
#include "ui/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::ui {

namespace {

// D65 white point.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

// The sRGB curve on channels from 0 to 1, straight near black and a power above: 0.5 becomes about
// 0.214. Luminance and the matrices below need these linear values.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
// Written with exact fractions so that the two branches meet at the threshold, where both give
// 6/29.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double f)
{
    // Tests the cube against the threshold of labF, so each value goes back through the branch it
    // came from.
    const double f3 = f * f * f;
    return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

struct Rgb {
    double r, g, b; // linear, may be out of 0..1
};

Rgb labToLinear(double l, double a, double b)
{
    // Lightness alone sets fy, and a and b shift fx and fz away from it: l = 50 gives fy = 66 /
    // 116, about 0.569. The result is not clamped, since inGamut must see how far it overshoots.
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const Rgb &c)
{
    // The rounded matrix constants can push a channel a hair past 0 or 1, even for plain greys
    // near white; without the tolerance these would count as out of reach.
    constexpr double eps = 1e-7;
    return c.r >= -eps && c.r <= 1 + eps && c.g >= -eps && c.g <= 1 + eps && c.b >= -eps && c.b <= 1 + eps;
}

QColor fromLinearRgb(const Rgb &c)
{
    // The first clamp removes the overshoot that inGamut tolerates, the second keeps rounding in
    // the curve from leaving 0 to 255.
    auto channel = [](double v) { return int(std::lround(std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0) * 255)); };
    return QColor(channel(c.r), channel(c.g), channel(c.b));
}

double relativeLuminance(const QColor &c)
{
    return 0.2126 * toLinear(c.redF()) + 0.7152 * toLinear(c.greenF()) + 0.0722 * toLinear(c.blueF());
}

} // namespace

Lab toLab(const QColor &c)
{
    const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    // The middle row gives Y, from which the lightness comes. The rows add up to about the white
    // point, so greys end with a and b near 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The 0.05 keeps black from dividing by zero and sets the upper end: white on black is 1.05 /
    // 0.05 = 21. Taking the larger over the smaller makes the order of the arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOn(const QColor &background)
{
    const QColor white(Qt::white), dark(0x1F, 0x1B, 0x16);
    // A tie goes to white. On the yellow kSeed white reaches only about 1.45, so the near-black is
    // taken.
    return contrastRatio(white, background) >= contrastRatio(dark, background) ? white : dark;
}

QColor inkOn(const QColor &color, const QColor &background, double minimum)
{
    const auto reads = [&](const QColor &ink) { return contrastRatio(ink, background) >= minimum; };
    // Towards black or white by a share of the way: each channel moves alike, so the hue stays.
    const bool light = contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white);
    // Ink moves away from the background: towards black on a light one, towards white on a dark
    // one.
    const double target = light ? 0.0 : 1.0;
    const auto towards = [&](double share) {
        const auto mix = [&](double v) { return v + (target - v) * share; };
        return QColor::fromRgbF(float(mix(color.redF())), float(mix(color.greenF())), float(mix(color.blueF())));
    };
    // Step 0 is the colour itself, so an ink that already reads stays as it is; each further step
    // goes 2 % of the way, and the first that reads wins.
    for (int step = 0; step <= 50; ++step) {
        const QColor ink = towards(step / 50.0);
        if (reads(ink))
            return ink.toRgb();
    }
    // Reached when not even pure black or white meets the minimum. The better of the two gives at
    // least about 4.58 on any background, so the default of 4.5 is met within the loop.
    return light ? QColor(Qt::black) : QColor(Qt::white);
}

TonalPalette TonalPalette::fromColor(const QColor &c)
{
    const Lab lab = toLab(c);
    // atan2 yields -180 to 180 degrees; negative hues are turned into 0 to 360.
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    return TonalPalette(hue, std::hypot(lab.a, lab.b));
}

QColor TonalPalette::tone(double t) const
{
    // At both ends only a colourless result fits into sRGB, so it is given exactly and without a
    // search.
    if (t <= 0)
        return QColor(0, 0, 0);
    if (t >= 100)
        return QColor(255, 255, 255);
    const double h = m_hue * std::numbers::pi / 180.0;
    auto at = [&](double chroma) { return labToLinear(t, chroma * std::cos(h), chroma * std::sin(h)); };
    if (inGamut(at(m_chroma)))
        return fromLinearRgb(at(m_chroma));
    // The most colourful in-gamut colour of this lightness and hue.
    double lo = 0, hi = m_chroma;
    // Halving keeps lo in gamut and hi out of it. From a chroma of 48, 40 rounds leave a gap below
    // 1e-10, and returning lo rather than mid ensures that the result fits.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (inGamut(at(mid)) ? lo : hi) = mid;
    }
    return fromLinearRgb(at(lo));
}

ColorScheme generateScheme(const QColor &seed, bool dark)
{
    // Only the seed's hue and chroma go on; its lightness is dropped, so primary is not the seed
    // itself.
    const TonalPalette source = TonalPalette::fromColor(seed);
    const double h = source.hue();
    const TonalPalette p(h, std::max(48.0, source.chroma()));
    const TonalPalette s(h, 16.0);
    // The remainder wraps the hue round the circle: 330 + 60 becomes 30.
    const TonalPalette t(std::fmod(h + 60.0, 360.0), 24.0);
    const TonalPalette n(h, 4.0);
    const TonalPalette nv(h, 8.0);
    const TonalPalette e = TonalPalette::fromColor(QColor(0xB3, 0x26, 0x1E));

    enum Pal { P, S, T, N, NV, E };
    // Indexed by Pal, so the order here must match the enumerators.
    const TonalPalette *palettes[] = {&p, &s, &t, &n, &nv, &e};
    // Each role: its palette and its tone in the light and in the dark scheme.
    struct Role {
        QColor ColorScheme::*field;
        Pal palette;
        int light, dark;
    };
    // A new role needs a row here: without one its QColor stays invalid, unless it is set after
    // the loop like shadow and scrim.
    static constexpr Role kRoles[] = {
        {&ColorScheme::primary, P, 40, 80},           {&ColorScheme::onPrimary, P, 100, 20},
        {&ColorScheme::primaryContainer, P, 90, 30},  {&ColorScheme::onPrimaryContainer, P, 10, 90},
        {&ColorScheme::secondary, S, 40, 80},         {&ColorScheme::onSecondary, S, 100, 20},
        {&ColorScheme::secondaryContainer, S, 90, 30}, {&ColorScheme::onSecondaryContainer, S, 10, 90},
        {&ColorScheme::tertiary, T, 40, 80},          {&ColorScheme::onTertiary, T, 100, 20},
        {&ColorScheme::tertiaryContainer, T, 90, 30}, {&ColorScheme::onTertiaryContainer, T, 10, 90},
        {&ColorScheme::error, E, 40, 80},             {&ColorScheme::onError, E, 100, 20},
        {&ColorScheme::errorContainer, E, 90, 30},    {&ColorScheme::onErrorContainer, E, 10, 90},
        {&ColorScheme::surface, N, 98, 6},            {&ColorScheme::onSurface, N, 10, 90},
        {&ColorScheme::surfaceVariant, NV, 90, 30},   {&ColorScheme::onSurfaceVariant, NV, 30, 80},
        {&ColorScheme::surfaceContainerLowest, N, 100, 4}, {&ColorScheme::surfaceContainerLow, N, 96, 10},
        {&ColorScheme::surfaceContainer, N, 94, 12},  {&ColorScheme::surfaceContainerHigh, N, 92, 17},
        {&ColorScheme::surfaceContainerHighest, N, 90, 22},
        {&ColorScheme::outline, NV, 50, 60},          {&ColorScheme::outlineVariant, NV, 80, 30},
        {&ColorScheme::inverseSurface, N, 20, 90},    {&ColorScheme::onInverseSurface, N, 95, 20},
        {&ColorScheme::inversePrimary, P, 80, 40},
    };

    ColorScheme c;
    c.dark = dark;
    for (const Role &r : kRoles)
        c.*r.field = palettes[r.palette]->tone(dark ? r.dark : r.light);
    c.shadow = c.scrim = QColor(0, 0, 0);
    return c;
}

ColorScheme appScheme(bool oled)
{
    // Roles not overwritten below keep their generated dark colours.
    ColorScheme c = generateScheme(kSeed, true);
    c.primary = QColor(0xFF, 0xD2, 0x1F);
    c.onPrimary = QColor(0x15, 0x17, 0x1A);
    c.primaryContainer = QColor(0x3A, 0x34, 0x20);
    c.onPrimaryContainer = QColor(0xFF, 0xE6, 0x80);
    c.onSurface = QColor(0xEF, 0xEE, 0xE9);
    // The surfaces, plain and for OLED panels (black ground, barely lifted containers).
    struct Surface {
        QColor ColorScheme::*field;
        QRgb plain, black;
    };
    static constexpr Surface kSurfaces[] = {
        {&ColorScheme::surface, 0x15171A, 0x000000},
        {&ColorScheme::surfaceContainerLowest, 0x101214, 0x000000},
        {&ColorScheme::surfaceContainerLow, 0x1B1D21, 0x0A0A0B},
        {&ColorScheme::surfaceContainer, 0x1F2226, 0x101012},
        {&ColorScheme::surfaceContainerHigh, 0x26292E, 0x17181A},
        {&ColorScheme::surfaceContainerHighest, 0x2E3238, 0x1F2022},
    };
    // fromRgb ignores the alpha byte, so the table's values without one still give opaque colours.
    for (const Surface &sf : kSurfaces)
        c.*sf.field = QColor::fromRgb(oled ? sf.black : sf.plain);
    return c;
}

ColorScheme lightScheme() { return generateScheme(kSeed, false); }

} // namespace corvane::ui
