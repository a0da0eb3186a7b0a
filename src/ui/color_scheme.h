#pragma once

#include <QColor>

namespace corvane::ui {

// The colour roles that every screen draws with.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor shadow, scrim;
};

// A family of colours of one hue and colourfulness, indexed by tone: the CIELAB lightness L*
// from 0 (black) to 100 (white). Colourfulness is lowered where sRGB cannot reach it.
class TonalPalette {
public:
    TonalPalette(double hueDeg, double chroma) : m_hue(hueDeg), m_chroma(chroma) {}
    static TonalPalette fromColor(const QColor &c);
    QColor tone(double t) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

private:
    double m_hue;
    double m_chroma;
};

// CIELAB of an sRGB colour (D65 white).
struct Lab {
    double l, a, b;
};
Lab toLab(const QColor &c);

// The WCAG contrast ratio of two colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);

// The ink for a label on a coloured badge or chip: white, or near-black where that reads better.
QColor inkOn(const QColor &background);

// The roles of a light or dark scheme generated from `seed` (primary, secondary, tertiary at
// hue + 60°, neutral and neutral-variant palettes, and a red error palette).
ColorScheme generateScheme(const QColor &seed, bool dark);

// `color` as ink for words and icons on `background`: as it is where it reads at `minimum`
// contrast, else darkened (on a light background) or lightened (on a dark one) only as far as it
// takes, its hue kept.
QColor inkOn(const QColor &color, const QColor &background, double minimum = 4.5);

// The brand seed, a warm yellow.
inline const QColor kSeed{0xFF, 0xD2, 0x1F};

// The app's own dark scheme: the generated one with the brand colours laid over it, and black
// surfaces for OLED panels.
ColorScheme appScheme(bool oled);
// The light counterpart, generated from the same seed.
ColorScheme lightScheme();

} // namespace corvane::ui
