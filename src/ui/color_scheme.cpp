#include "ui/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::ui {

namespace {

// D65 white point.
constexpr double kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInv(double f)
{
    const double f3 = f * f * f;
    return f3 > 216.0 / 24389.0 ? f3 : (116.0 * f - 16.0) / (24389.0 / 27.0);
}

struct Rgb {
    double r, g, b; // linear, may be out of 0..1
};

Rgb labToLinear(double l, double a, double b)
{
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    const double x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const Rgb &c)
{
    constexpr double eps = 1e-7;
    return c.r >= -eps && c.r <= 1 + eps && c.g >= -eps && c.g <= 1 + eps && c.b >= -eps && c.b <= 1 + eps;
}

QColor fromLinearRgb(const Rgb &c)
{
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
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TonalPalette TonalPalette::fromColor(const QColor &c)
{
    const Lab lab = toLab(c);
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    return TonalPalette(hue, std::hypot(lab.a, lab.b));
}

QColor TonalPalette::tone(double t) const
{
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
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (inGamut(at(mid)) ? lo : hi) = mid;
    }
    return fromLinearRgb(at(lo));
}

ColorScheme generateScheme(const QColor &seed, bool dark)
{
    const TonalPalette source = TonalPalette::fromColor(seed);
    const double h = source.hue();
    const TonalPalette p(h, std::max(48.0, source.chroma()));
    const TonalPalette s(h, 16.0);
    const TonalPalette t(std::fmod(h + 60.0, 360.0), 24.0);
    const TonalPalette n(h, 4.0);
    const TonalPalette nv(h, 8.0);
    const TonalPalette e = TonalPalette::fromColor(QColor(0xB3, 0x26, 0x1E));

    ColorScheme c;
    c.dark = dark;
    if (!dark) {
        c.primary = p.tone(40), c.onPrimary = p.tone(100), c.primaryContainer = p.tone(90), c.onPrimaryContainer = p.tone(10);
        c.secondary = s.tone(40), c.onSecondary = s.tone(100), c.secondaryContainer = s.tone(90), c.onSecondaryContainer = s.tone(10);
        c.tertiary = t.tone(40), c.onTertiary = t.tone(100), c.tertiaryContainer = t.tone(90), c.onTertiaryContainer = t.tone(10);
        c.error = e.tone(40), c.onError = e.tone(100), c.errorContainer = e.tone(90), c.onErrorContainer = e.tone(10);
        c.surface = n.tone(98), c.onSurface = n.tone(10), c.surfaceVariant = nv.tone(90), c.onSurfaceVariant = nv.tone(30);
        c.surfaceContainerLowest = n.tone(100), c.surfaceContainerLow = n.tone(96), c.surfaceContainer = n.tone(94);
        c.surfaceContainerHigh = n.tone(92), c.surfaceContainerHighest = n.tone(90);
        c.outline = nv.tone(50), c.outlineVariant = nv.tone(80);
        c.inverseSurface = n.tone(20), c.onInverseSurface = n.tone(95), c.inversePrimary = p.tone(80);
    } else {
        c.primary = p.tone(80), c.onPrimary = p.tone(20), c.primaryContainer = p.tone(30), c.onPrimaryContainer = p.tone(90);
        c.secondary = s.tone(80), c.onSecondary = s.tone(20), c.secondaryContainer = s.tone(30), c.onSecondaryContainer = s.tone(90);
        c.tertiary = t.tone(80), c.onTertiary = t.tone(20), c.tertiaryContainer = t.tone(30), c.onTertiaryContainer = t.tone(90);
        c.error = e.tone(80), c.onError = e.tone(20), c.errorContainer = e.tone(30), c.onErrorContainer = e.tone(90);
        c.surface = n.tone(6), c.onSurface = n.tone(90), c.surfaceVariant = nv.tone(30), c.onSurfaceVariant = nv.tone(80);
        c.surfaceContainerLowest = n.tone(4), c.surfaceContainerLow = n.tone(10), c.surfaceContainer = n.tone(12);
        c.surfaceContainerHigh = n.tone(17), c.surfaceContainerHighest = n.tone(22);
        c.outline = nv.tone(60), c.outlineVariant = nv.tone(30);
        c.inverseSurface = n.tone(90), c.onInverseSurface = n.tone(20), c.inversePrimary = p.tone(40);
    }
    c.shadow = c.scrim = QColor(0, 0, 0);
    return c;
}

ColorScheme appScheme(bool oled)
{
    ColorScheme c = generateScheme(kSeed, true);
    c.primary = QColor(0xFF, 0xD2, 0x1F);
    c.onPrimary = QColor(0x15, 0x17, 0x1A);
    c.primaryContainer = QColor(0x3A, 0x34, 0x20);
    c.onPrimaryContainer = QColor(0xFF, 0xE6, 0x80);
    c.onSurface = QColor(0xEF, 0xEE, 0xE9);
    if (oled) {
        c.surface = QColor(0, 0, 0);
        c.surfaceContainerLowest = QColor(0, 0, 0);
        c.surfaceContainerLow = QColor(0x0A, 0x0A, 0x0B);
        c.surfaceContainer = QColor(0x10, 0x10, 0x12);
        c.surfaceContainerHigh = QColor(0x17, 0x18, 0x1A);
        c.surfaceContainerHighest = QColor(0x1F, 0x20, 0x22);
    } else {
        c.surface = QColor(0x15, 0x17, 0x1A);
        c.surfaceContainerLowest = QColor(0x10, 0x12, 0x14);
        c.surfaceContainerLow = QColor(0x1B, 0x1D, 0x21);
        c.surfaceContainer = QColor(0x1F, 0x22, 0x26);
        c.surfaceContainerHigh = QColor(0x26, 0x29, 0x2E);
        c.surfaceContainerHighest = QColor(0x2E, 0x32, 0x38);
    }
    return c;
}

ColorScheme lightScheme() { return generateScheme(kSeed, false); }

} // namespace corvane::ui
