#pragma once

#include "i18n/tr.h"
#include "offline/offline_maps.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace corvane {
class Lang;
}

namespace corvane::ui::offline {

// The offline maps page: the store's switches, storage, installed maps, running downloads and the
// countries on offer, as display-ready rows rebuilt whenever the store announces a change, plus the
// questions the page asks (mobile data, download everything, delete) with their answers.
//
// Rows are maps. Installed: {code, kind "installed", title, line, hasUpdate, updateEnabled}.
// Download: {code, kind "download", title, line, fraction, current, failed}. Available:
// {code, title, size, queued}.
class OfflineMapsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY updated)
    Q_PROPERTY(bool mapsOn READ mapsOn NOTIFY updated)
    Q_PROPERTY(bool wifiOnly READ wifiOnly NOTIFY updated)
    Q_PROPERTY(bool nightlyOn READ nightlyOn NOTIFY updated)
    Q_PROPERTY(QVariantMap waitCard READ waitCard NOTIFY updated)
    Q_PROPERTY(QString storageTitle READ storageTitle NOTIFY updated)
    Q_PROPERTY(QString storageLine READ storageLine NOTIFY updated)
    Q_PROPERTY(bool listLoading READ listLoading NOTIFY updated)
    Q_PROPERTY(QString updateAllText READ updateAllText NOTIFY updated)
    Q_PROPERTY(bool showEmptyHint READ showEmptyHint NOTIFY updated)
    Q_PROPERTY(QVariantList deviceRows READ deviceRows NOTIFY updated)
    Q_PROPERTY(QVariantList availableRows READ availableRows NOTIFY updated)
    Q_PROPERTY(QString downloadAllText READ downloadAllText NOTIFY updated)
    Q_PROPERTY(QVariantMap question READ question NOTIFY questionChanged)
public:
    // `lang` null: the process-wide language.
    explicit OfflineMapsModel(corvane::offline::OfflineMaps &store, Lang *lang = nullptr, QObject *parent = nullptr);
    // Over the store set with `useStore`, else the process-wide one (the page made from QML).
    explicit OfflineMapsModel(QObject *parent = nullptr);
    // The store and language that models made from QML use; null: the process-wide ones.
    static void useStore(corvane::offline::OfflineMaps *store, Lang *lang = nullptr);

    // "{n} MB" below 10^9 bytes (whole MB, halves away from zero), else "{n} GB" with one decimal,
    // a decimal comma unless the language is English.
    static QString fmtSize(qint64 bytes, bool english);
    static QString fmtSize(qint64 bytes);
    // "20240115" → "15.01.2024"; any text not of eight characters is given back unchanged.
    static QString fmtBuild(const QString &text);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool mapsOn() const { return m_store.enabled(); }
    bool wifiOnly() const { return m_store.wifiOnly(); }
    bool nightlyOn() const { return m_store.nightlyOn(); }
    // Empty when no card shows; else {icon, title, line, mobileButton (text or "")}.
    QVariantMap waitCard() const;
    QString storageTitle() const;
    QString storageLine() const;
    bool listLoading() const { return m_store.listLoading(); }
    // Empty when no installed map has an update.
    QString updateAllText() const;
    bool showEmptyHint() const { return m_store.installed().isEmpty() && m_store.downloads().isEmpty(); }
    // The installed maps by shown name (a map being fetched shows as its download), then the
    // downloads of countries not installed.
    QVariantList deviceRows() const;
    QVariantList availableRows() const;
    // Empty when the button is absent.
    QString downloadAllText() const;
    // Empty when no question is open; else {kind, icon, title, text, noText, yesText}.
    QVariantMap question() const;

    // The codes "Обнови всички" starts, in list order.
    QStringList updateAllCodes() const;
    // The countries "Изтегли цяла Европа" offers and their size.
    QStringList downloadAllCandidates() const;
    qint64 downloadAllBytes() const;

    Q_INVOKABLE void setMapsOn(bool on);
    Q_INVOKABLE void setWifiOnly(bool on);
    Q_INVOKABLE void setNightlyOn(bool on);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void allowMobile() { m_store.allowMobile(); }
    Q_INVOKABLE void download(const QString &code) { start({code}); }
    Q_INVOKABLE void updateAll() { start(updateAllCodes()); }
    Q_INVOKABLE void retry(const QString &code) { m_store.download(code, false); }
    Q_INVOKABLE void cancel(const QString &code) { m_store.cancel(code); }
    Q_INVOKABLE void askDelete(const QString &code);
    Q_INVOKABLE void askDownloadAll();
    // Answers the open question: yes is its second button, no its first.
    Q_INVOKABLE void answer(bool yes);
    // Closes the open question without an answer.
    Q_INVOKABLE void dismiss();

    // Hands codes to the download queue; on a metered network with Wi-Fi only on, it asks first and
    // the answer queues them (with or without mobile data). Completes once queued or asked.
    QCoro::Task<void> start(QStringList codes);

signals:
    void updated();
    void questionChanged();

private:
    struct Question {
        QString kind; // "mobile", "all", "delete"
        QString icon, title, text, noText, yesText;
        QStringList codes;
    };
    bool english() const;
    Lang &langObject() const;
    QString tr(const QString &text, const i18n::Args &args = {}) const;
    QString shownName(const QString &code) const;
    QString size(qint64 bytes) const { return fmtSize(bytes, english()); }
    QVariantMap downloadRow(const QString &code, const corvane::offline::DownloadState &state) const;
    QStringList installedByName() const;
    void open(Question question);
    void closeQuestion();

    corvane::offline::OfflineMaps &m_store;
    Lang *m_lang;
    QString m_query;
    std::optional<Question> m_question;
};

} // namespace corvane::ui::offline
