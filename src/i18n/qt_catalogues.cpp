/*
 * Keeps Qt's translators for the current language installed on the application. The constructor
 * and each language change run the same pass: remove what this object installed, then load one
 * file per module, unless the language is English. The application holds bare pointers to the
 * translators, so they stay owned here for as long as they are installed.
 */
#include "i18n/qt_catalogues.h"

#include "i18n/lang.h"
#include "i18n/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace corvane {

QtCatalogues::QtCatalogues(Lang &lang, QString folder, QObject *parent)
    : QObject(parent)
    , m_lang(lang)
    , m_folder(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder))
{
    connect(&m_lang, &Lang::changed, this, &QtCatalogues::follow);
    follow();
}

QtCatalogues::~QtCatalogues() { removeAll(); }

void QtCatalogues::follow()
{
    removeAll();
    if (m_lang.isEnglish())
        return;
    for (const QString &module : kModules) {
        // For the module qtbase under "bg" this gives qtbase_bg.qm.
        const QString name = module + QLatin1Char('_') + m_lang.locale() + QStringLiteral(".qm");
        const QString path = QDir(m_folder).filePath(name);
        // Checked first: given a missing file, QTranslator falls back to shorter names of its own choosing.
        auto translator = std::make_unique<QTranslator>();
        if (!QFileInfo::exists(path) || !translator->load(path)) {
            // The set outlives the pass, so switching back and forth does not repeat the warning.
            if (!m_reported.contains(path)) {
                m_reported.insert(path);
                qCWarning(lcI18n).noquote()
                    << "Qt catalogue" << path << "missing or unreadable: its words stay English";
            }
            continue;
        }
        QCoreApplication::installTranslator(translator.get());
        m_installed.push_back(std::move(translator));
    }
}

void QtCatalogues::takeOffCataloguesOf(QObject &owner)
{
    for (QTranslator *translator : owner.findChildren<QTranslator *>(Qt::FindDirectChildrenOnly))
        QCoreApplication::removeTranslator(translator);
}

void QtCatalogues::removeAll()
{
    // Taken off the application before clear() deletes them.
    for (const auto &translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
}

} // namespace corvane
