#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

namespace corvane {

class Lang;

// Qt's own words (the buttons and labels of its dialogs, such as the file dialog of the document picker) in the
// app's language: Qt's catalogues for the current language are installed on the application and swapped whenever
// the language changes. English is Qt's own language and needs none. A catalogue that is not there is logged once
// and its words stay English. Event-loop thread only; needs the application object.
class QtCatalogues : public QObject {
    Q_OBJECT
public:
    // The Qt modules whose words the app shows.
    static inline const QStringList kModules = {QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")};

    // `folder` empty: Qt's own translations folder.
    explicit QtCatalogues(Lang &lang, QString folder = {}, QObject *parent = nullptr);
    ~QtCatalogues() override;

    // Takes off the application the catalogues that `owner` installed of its own (the translators among
    // its children), so that Qt's words come from these catalogues alone. A QML application engine, as it
    // sets itself up for its first load, installs Qt's catalogue of the system's language ("qt_" and the
    // system locale) and keeps it until it goes: on a Bulgarian machine it would speak Bulgarian under an
    // English app. They stay the owner's, to go with it.
    static void takeOffCataloguesOf(QObject &owner);

private:
    void follow();
    void removeAll();

    Lang &m_lang;
    QString m_folder;
    std::vector<std::unique_ptr<QTranslator>> m_installed;
    QSet<QString> m_reported;
};

} // namespace corvane
