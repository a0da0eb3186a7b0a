#include "ui/theme.h"

#include "ui/icons.h"
#include "ui/log.h"
#include "ui/screen_care.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace corvane::ui {

namespace {

const QString kTextFamily = QStringLiteral("Noto Sans");
const QString kIconFamily = QStringLiteral("Material Icons");

// Adds a font of the app's resources. The fonts are stored uncompressed, so the font database
// reads them where the program holds them: no copy on the heap, and only the pages of a font
// that are read become resident.
bool addResourceFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                   reinterpret_cast<const char *>(resource.data()), resource.size())) >= 0;
    }
    return QFontDatabase::addApplicationFont(path) >= 0;
}

} // namespace

Theme::Theme(QObject *parent) : QObject(parent) { rebuild(); }

Theme &Theme::instance()
{
    static auto *theme = new Theme(); // lives until the process ends
    return *theme;
}

void Theme::followScreenCare(ScreenCare &care)
{
    setOled(care.oled());
    connect(&care, &ScreenCare::changed, this, [this, &care] { setOled(care.oled()); });
}

void Theme::loadFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const char *file : {":/corvane/fonts/NotoSans-Regular.ttf", ":/corvane/fonts/NotoSans-Bold.ttf",
                                 ":/corvane/fonts/MaterialIcons-Regular.ttf"}) {
            if (!addResourceFont(QString::fromLatin1(file))) {
                qCWarning(lcUi) << "font not loaded:" << file;
                ok = false;
            }
        }
        return ok;
    }();
    if (loaded && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont font(kTextFamily);
        font.setPointSizeF(QGuiApplication::font().pointSizeF());
        QGuiApplication::setFont(font);
    }
}

void Theme::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    rebuild();
}

void Theme::setOled(bool oled)
{
    if (oled == m_oled)
        return;
    m_oled = oled;
    rebuild();
}

void Theme::rebuild()
{
    m_scheme = m_dark ? appScheme(m_oled) : lightScheme();
    emit changed();
}

QString Theme::fontFamily() const { return kTextFamily; }
QString Theme::iconFontFamily() const { return kIconFamily; }
QString Theme::icon(const QString &name) const { return iconGlyph(name); }

} // namespace corvane::ui
