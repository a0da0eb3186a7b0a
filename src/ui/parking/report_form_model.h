#pragma once

#include "parking/parking_api.h"
#include "parking/parking_report.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace corvane::ui::parking {

// How the report form ended.
enum class ReportOutcome { sent, notParking, cancelled };

// The report form: what the place is, whether and what it costs, what it offers; sends the report
// and keeps the sheet open with the message when the server refuses it. Edits its own copy of the
// report it was given.
class ParkingReportFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by showParkingReport")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool askKind READ askKind CONSTANT)
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY updated)
    Q_PROPERTY(QString kind READ kind NOTIFY updated)
    Q_PROPERTY(bool isParking READ isParking NOTIFY updated)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY updated)
    Q_PROPERTY(QString fee READ fee NOTIFY updated)
    Q_PROPERTY(QVariantList feeOptions READ feeOptions NOTIFY updated)
    Q_PROPERTY(QString priceText READ priceText WRITE setPriceText NOTIFY updated)
    Q_PROPERTY(QStringList currencies READ currencies CONSTANT)
    Q_PROPERTY(QString currency READ currency NOTIFY updated)
    Q_PROPERTY(QVariantList periods READ periods NOTIFY updated)
    Q_PROPERTY(QString per READ per NOTIFY updated)
    Q_PROPERTY(QVariantList amenityRows READ amenityRows NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(QString mainText READ mainText NOTIFY updated)
    Q_PROPERTY(QString mainIcon READ mainIcon NOTIFY updated)
public:
    ParkingReportFormModel(corvane::parking::ParkingReport report, corvane::parking::ReportSender send, bool askKind,
                           QString title, QObject *parent = nullptr);
    // A form that goes away with its sheet still ends, as cancelled.
    ~ParkingReportFormModel() override { sheetClosed(); }

    QString title() const { return m_title; }
    bool askKind() const { return m_askKind; }
    QVariantList kinds() const;
    QString kind() const { return corvane::parking::placeKindKey(m_report.kind); }
    bool isParking() const { return corvane::parking::isParking(m_report.kind); }
    // "free", "paid" or "unknown".
    QString fee() const;
    QVariantList feeOptions() const;
    static QStringList currencies();
    QString currency() const { return m_report.currency; }
    QVariantList periods() const;
    QString per() const { return m_report.per; }
    QVariantList amenityRows() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    QString mainText() const;
    QString mainIcon() const { return isParking() ? QStringLiteral("send") : QStringLiteral("check"); }

    const corvane::parking::ParkingReport &report() const { return m_report; }
    QString nameText() const { return m_nameText; }
    QString priceText() const { return m_priceText; }

    Q_INVOKABLE void chooseKind(const QString &key);
    Q_INVOKABLE void chooseFee(const QString &choice);
    Q_INVOKABLE void chooseCurrency(const QString &code);
    Q_INVOKABLE void choosePer(const QString &per);
    Q_INVOKABLE void toggleAmenity(const QString &key);
    Q_INVOKABLE void setNameText(const QString &text);
    Q_INVOKABLE void setPriceText(const QString &text);
    // The main button: "Готово" ends as not parking, "Изпрати" sends.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();
    // The sheet calls this once it has closed, however it closed.
    Q_INVOKABLE void sheetClosed();

signals:
    void updated();
    // Asks the sheet to close.
    void closeRequested();
    // The outcome, once the sheet has closed.
    void done(int outcome, bool isPublic);

private:
    QCoro::Task<void> send();
    void finish(ReportOutcome outcome, bool isPublic);

    corvane::parking::ParkingReport m_report;
    corvane::parking::ReportSender m_send;
    bool m_askKind;
    QString m_title;
    QString m_nameText;
    QString m_priceText;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<std::pair<ReportOutcome, bool>> m_result;
    bool m_closed = false;
};

// Opens the report form in a bottom sheet over `context` and gives how it ended; thanks the driver
// with a message when the report was sent.
QCoro::Task<ReportOutcome> showParkingReport(QQuickItem *context, bool askKind, corvane::parking::ParkingReport report,
                                             corvane::parking::ReportSender send, QString title);
// Runs a form that nobody waits for; nothing escapes.
void detachReport(QCoro::Task<ReportOutcome> task);

} // namespace corvane::ui::parking
