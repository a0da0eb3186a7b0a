#pragma once

#include "core/clock.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The small parts that show driving bans wherever they appear: the painted flag, the kind icon,
// the status tones and the texts of when a ban starts or ends in the ban zone's own clock.
namespace corvane::ui::bans {

// The tone of a ban card's status: in force, starting within 3 hours, anything else.
enum class BanTone { on, soon, plain };

// The zone time of `instant` as "HH:MM"; with `end` a zone time of 00:00 reads "24:00".
QString banClock(TimePoint instant, int offsetMin, bool end = false);
// When a ban starts: "в 22:00", "утре в 22:00", "пет в 22:00" (days counted in the ban zone).
QString banAt(TimePoint instant, int offsetMin, TimePoint now);
// Until when it lasts: "до 24:00", "до утре 24:00", "до пет 06:00"; a midnight end belongs to the day before.
QString banUntil(TimePoint instant, int offsetMin, TimePoint now);

// The icon font name of a ban kind; any other kind is a warning sign.
QString banKindIcon(const QString &kind);
// The parts of a rule between " · " that are not blank, untrimmed.
QStringList banRulePills(const QString &rule);

// What a ban card shows. As a map for QML: kind, icon, title, status ("" none), tone ("on", "soon",
// "plain"), pills, manual, roads, vehicle, note, exemptions, exemptionsTitle, source, sourceButton
// ("" when there is no openable source), unofficial, flag ("" none).
struct BanCardFields {
    QString kind;
    QString title;
    QString rule;
    QString vehicle;
    std::optional<QString> flag;
    std::optional<QString> status;
    std::optional<QString> roads;
    std::optional<QString> note;
    std::optional<QString> source;
    BanTone tone = BanTone::plain;
    QStringList exemptions;
    bool official = true;
    bool manual = false;

    QVariantMap toMap() const;
};
QString toneName(BanTone tone);

// Pushes the driving-ban map page (DrivingBansScreen.qml) on the app's navigator; its page id.
int openDrivingBansScreen();

// A painted national flag, striped from a small table; a code outside the table is not painted
// (the QML part writes its letters instead).
struct FlagStripes {
    bool vertical = false;
    std::vector<QRgb> colours;
};
std::optional<FlagStripes> flagStripes(const QString &code);

// Paints the flag of `code` over its whole size: stripes (each half a pixel longer to cover the
// seams), the cross of CH, the triangle of CZ. Repaints only when the code changes.
class FlagPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FlagPainter)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool known READ known NOTIFY codeChanged)
    // The corner radius the picture is clipped to.
    Q_PROPERTY(double radius MEMBER m_radius NOTIFY codeChanged)
public:
    explicit FlagPainter(QQuickItem *parent = nullptr);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool known() const { return flagStripes(m_code).has_value(); }
    void paint(QPainter *painter) override;
    // The same picture into any painter of w × h, clipped to corners of `radius`.
    static void paintFlag(QPainter &p, const QString &code, double w, double h, double radius = 0);

signals:
    void codeChanged();

private:
    QString m_code;
    double m_radius = 0;
};

// The texts and helpers the ban parts take from C++ (the QML singleton BanTexts).
class BanTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString kindIcon(const QString &kind) const { return banKindIcon(kind); }
    Q_INVOKABLE QStringList rulePills(const QString &rule) const { return banRulePills(rule); }
    // Opens a card's source through the platform (only an absolute http or https URL).
    Q_INVOKABLE bool openSource(const QString &url) const;
    // Pushes the ban map page on the app's navigator; its page id.
    Q_INVOKABLE int openMap() const { return openDrivingBansScreen(); }
};

} // namespace corvane::ui::bans
