#pragma once

#include "ui/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace corvane {
class ScreenCare;
}

namespace corvane::ui {

// The app's look in one place: colour roles (dark by default, black surfaces on OLED panels,
// a light form for the tools), the text font, the icon font and its glyphs. QML reads it as the
// singleton Theme; every kit component and screen takes its colours from here.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool oled READ oled WRITE setOled NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    // Type scale in pixels.
    Q_PROPERTY(int displaySmall MEMBER m_displaySmall CONSTANT)
    Q_PROPERTY(int headlineMedium MEMBER m_headlineMedium CONSTANT)
    Q_PROPERTY(int headlineSmall MEMBER m_headlineSmall CONSTANT)
    Q_PROPERTY(int titleLarge MEMBER m_titleLarge CONSTANT)
    Q_PROPERTY(int titleMedium MEMBER m_titleMedium CONSTANT)
    Q_PROPERTY(int bodyLarge MEMBER m_bodyLarge CONSTANT)
    Q_PROPERTY(int bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(int bodySmall MEMBER m_bodySmall CONSTANT)
    Q_PROPERTY(int labelLarge MEMBER m_labelLarge CONSTANT)
    Q_PROPERTY(int labelSmall MEMBER m_labelSmall CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor grey READ grey CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
public:
    explicit Theme(QObject *parent = nullptr);

    // The process-wide theme; it follows ScreenCare's OLED switch once followScreenCare() ran.
    static Theme &instance();
    void followScreenCare(ScreenCare &care);

    // Adds the bundled fonts to the application (once) and makes the text font the default.
    static void loadFonts();

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool oled() const { return m_oled; }
    void setOled(bool oled);
    const ColorScheme &scheme() const { return m_scheme; }

    QString fontFamily() const;
    QString iconFontFamily() const;
    // The icon font's text for an icon name; empty when the font has no such icon.
    Q_INVOKABLE QString icon(const QString &name) const;
    // A state colour (green, orange, ...) for words and icons on `background` (one of the scheme's
    // surfaces, so that a binding follows the scheme): darkened on a light background, lightened on
    // a dark one, where it would not read at 4.5:1.
    Q_INVOKABLE QColor ink(const QColor &color, const QColor &background) const { return inkOn(color, background); }

    // State colours shared by the dashboard and the status chips.
    QColor green() const { return QColor(0x66, 0xBB, 0x6A); }
    QColor orange() const { return QColor(0xFF, 0xA7, 0x26); }
    QColor red() const { return QColor(0xEF, 0x53, 0x50); }
    QColor blue() const { return QColor(0x42, 0xA5, 0xF5); }
    QColor grey() const { return QColor(0x9E, 0x9E, 0x9E); }

    QColor primary() const { return m_scheme.primary; }
    QColor onPrimary() const { return m_scheme.onPrimary; }
    QColor primaryContainer() const { return m_scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return m_scheme.onPrimaryContainer; }
    QColor secondary() const { return m_scheme.secondary; }
    QColor onSecondary() const { return m_scheme.onSecondary; }
    QColor secondaryContainer() const { return m_scheme.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_scheme.onSecondaryContainer; }
    QColor tertiary() const { return m_scheme.tertiary; }
    QColor onTertiary() const { return m_scheme.onTertiary; }
    QColor tertiaryContainer() const { return m_scheme.tertiaryContainer; }
    QColor onTertiaryContainer() const { return m_scheme.onTertiaryContainer; }
    QColor error() const { return m_scheme.error; }
    QColor onError() const { return m_scheme.onError; }
    QColor errorContainer() const { return m_scheme.errorContainer; }
    QColor onErrorContainer() const { return m_scheme.onErrorContainer; }
    QColor surface() const { return m_scheme.surface; }
    QColor onSurface() const { return m_scheme.onSurface; }
    QColor surfaceVariant() const { return m_scheme.surfaceVariant; }
    QColor onSurfaceVariant() const { return m_scheme.onSurfaceVariant; }
    QColor surfaceContainerLowest() const { return m_scheme.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_scheme.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_scheme.surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_scheme.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_scheme.surfaceContainerHighest; }
    QColor outline() const { return m_scheme.outline; }
    QColor outlineVariant() const { return m_scheme.outlineVariant; }
    QColor inverseSurface() const { return m_scheme.inverseSurface; }
    QColor onInverseSurface() const { return m_scheme.onInverseSurface; }
    QColor inversePrimary() const { return m_scheme.inversePrimary; }
    QColor shadow() const { return m_scheme.shadow; }
    QColor scrim() const { return m_scheme.scrim; }

signals:
    void changed();

private:
    void rebuild();

    int m_displaySmall = 36, m_headlineMedium = 28, m_headlineSmall = 24, m_titleLarge = 22, m_titleMedium = 16;
    int m_bodyLarge = 16, m_bodyMedium = 14, m_bodySmall = 12, m_labelLarge = 14, m_labelSmall = 11;
    bool m_dark = true;
    bool m_oled = false;
    ColorScheme m_scheme;
};

} // namespace corvane::ui
