#pragma once

#include "core/clock.h"
#include "tacho/tacho_service.h"
#include "ui/card_hub/card_files_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

namespace corvane::tacho {
class CardCompensations;
class CardInfringements;
class TachoFiles;
class Travel;
} // namespace corvane::tacho

namespace corvane::ui::cardhub {

namespace tacho = corvane::tacho;

// The driver card page: the card download of slot 1 or 2 with its progress and outcome, the header
// with the card's holder and dates, the four report tiles, this week's figures and the card files.
// Follows the tachograph service, the card files and the infringement, compensation and travel
// stores; keeps the stores fresh while open. Nothing is applied after close(). Event-loop thread only.
class CardHubViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The tachograph service; none: the one the app made.
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY updated)
    // Header.
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY updated)
    Q_PROPERTY(QString due READ due NOTIFY updated)
    Q_PROPERTY(bool dueLate READ dueLate NOTIFY updated)
    Q_PROPERTY(QString expiry READ expiry NOTIFY updated)
    Q_PROPERTY(bool expirySoon READ expirySoon NOTIFY updated)
    // Download.
    Q_PROPERTY(bool slotSwitch READ slotSwitch NOTIFY updated)
    Q_PROPERTY(QVariantList slotOptions READ slotOptions NOTIFY updated)
    Q_PROPERTY(int slot READ slot NOTIFY updated)
    Q_PROPERTY(bool downloading READ downloading NOTIFY updated)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY updated)
    Q_PROPERTY(QString progress READ progress NOTIFY updated)
    Q_PROPERTY(QString hint READ hint NOTIFY updated)
    Q_PROPERTY(bool hintIsError READ hintIsError NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(QString done READ done NOTIFY updated)
    // Body.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY updated)
    Q_PROPERTY(bool hasWeek READ hasWeek NOTIFY updated)
    Q_PROPERTY(QVariantList weekRows READ weekRows NOTIFY updated)
    Q_PROPERTY(bool hasFiles READ hasFiles NOTIFY updated)
    Q_PROPERTY(QString filesTitle READ filesTitle NOTIFY updated)
    Q_PROPERTY(QString filesSubtitle READ filesSubtitle NOTIFY updated)
    Q_PROPERTY(bool filesAllSent READ filesAllSent NOTIFY updated)
    // The files card's rows, changed row by row.
    Q_PROPERTY(corvane::ui::cardhub::CardFilesModel *files READ files CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY updated)
public:
    static inline const QString kInfringementsPage = QStringLiteral("qrc:/qt/qml/Corvane/CardReports/InfringementsScreen.qml");
    static inline const QString kCompensationsPage = QStringLiteral("qrc:/qt/qml/Corvane/CardReports/CompensationsScreen.qml");
    static constexpr Millis kWeekCheck{std::chrono::hours(1)};

    explicit CardHubViewModel(QObject *parent = nullptr);
    ~CardHubViewModel() override;

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    tacho::TachoService *service() const;

    QString title() const;
    QString subtitle() const;
    QString due() const;
    bool dueLate() const;
    QString expiry() const;
    bool expirySoon() const;

    bool slotSwitch() const;
    QVariantList slotOptions() const;
    // The slot a download takes: the chosen one while the switch shows, else 1.
    int slot() const;
    bool downloading() const;
    bool canDownload() const;
    QString progress() const;
    QString hint() const;
    bool hintIsError() const;
    QString error() const { return m_error.value_or(QString()); }
    QString done() const;

    QVariantList tiles() const;
    bool hasWeek() const;
    QVariantList weekRows() const;
    bool hasFiles() const;
    QString filesTitle() const;
    QString filesSubtitle() const;
    bool filesAllSent() const;
    CardFilesModel *files() const { return m_files; }
    bool refreshing() const { return m_refreshing; }

    // The page shows: follows the card files, lets the infringements follow new analyses, and
    // reloads (the travel report only when none is held). A second call does nothing.
    Q_INVOKABLE void open();
    // The page is gone: nothing of a running download or reload is applied any more.
    Q_INVOKABLE void close();
    bool isOpen() const { return m_open && !m_closed; }

    Q_INVOKABLE void chooseSlot(int slot);
    Q_INVOKABLE void download();
    QCoro::Task<void> downloadTask();
    // Copies the trace of the last download, then says so.
    Q_INVOKABLE void copyTrace();
    // A pull: reloads the card files, the analysis and the reports; `refreshing` until done.
    Q_INVOKABLE void refresh();
    QCoro::Task<void> refreshTask();
    // Every refresh started at once and awaited together.
    QCoro::Task<void> reload(bool travel);
    // Opens the page of a tile by its id.
    Q_INVOKABLE void openTile(const QString &id);

signals:
    void updated();

private:
    void onFiles();
    void listen(QObject *source);
    // Tells the page when the week of the clock changes: this week's figures are then another week's.
    void followWeek();

    CardFilesModel *m_files;
    QPointer<tacho::TachoService> m_service;
    QMetaObject::Connection m_serviceListener;
    int m_slot = 1;
    std::optional<QString> m_error;
    std::optional<QString> m_doneName;
    std::optional<QDateTime> m_asOf;
    QDateTime m_week; // the UTC week the page last showed
    bool m_open = false;
    bool m_closed = false;
    bool m_refreshing = false;
    int m_refreshes = 0;
};

} // namespace corvane::ui::cardhub
