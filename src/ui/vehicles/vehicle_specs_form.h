#pragma once

#include "api/vehicle_ref.h"
#include "core/json.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The one form of a vehicle's routing data: weight, axles, height, width, length, emission class
// and whether the figures cover the whole combination. It sends nothing: after every change it
// reports the server's keys ready to send, or nothing while the entries are not valid.
namespace corvane::ui::vehicles {

class VehicleSpecsFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "car", "towed" or "motor": which layout the page shows.
    Q_PROPERTY(QString form READ form NOTIFY updated)
    // weight, axles, height, width, length: the texts as typed.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY updated)
    // Rows of fields, each field {key, label, unit, help}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY updated)
    Q_PROPERTY(bool combined READ combined NOTIFY updated)
    // The two choices of the mode buttons, the same list whatever is entered (as euroHeading).
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QString modeNote READ modeNote NOTIFY updated)
    Q_PROPERTY(QString euroHeading READ euroHeading CONSTANT)
    // {value, label, chosen} per emission class the form offers.
    Q_PROPERTY(QVariantList euroChips READ euroChips NOTIFY updated)
    Q_PROPERTY(bool valid READ valid NOTIFY updated)
public:
    struct Range {
        double low;
        double high;
    };
    static constexpr Range kWeight{0.5, 60};
    static constexpr Range kAxles{1, 10};
    static constexpr Range kHeight{1, 5};
    static constexpr Range kWidth{1, 3};
    static constexpr Range kLength{2, 30};

    explicit VehicleSpecsFormModel(QObject *parent = nullptr);

    // Sets the kind of form and its start texts; the owner calls it once, before start().
    void configure(const std::optional<VehicleRef> &vehicle, bool towed, bool carOnly);
    // Makes the first report (the page calls it after its first frame); every later change reports.
    Q_INVOKABLE void start();

    QString form() const;
    QVariantMap texts() const;
    QVariantList rows() const;
    bool combined() const { return m_combined; }
    QVariantList modes() const;
    QString modeNote() const;
    static QString euroHeading();
    QVariantList euroChips() const;
    QString euro() const { return m_euro; }
    bool valid() const { return report().has_value(); }

    Q_INVOKABLE void setText(const QString &key, const QString &text);
    Q_INVOKABLE void setCombined(bool combined);
    Q_INVOKABLE void chooseEuro(const QString &value);

    // The map of server keys, or nothing while the entries are not valid. The car form always
    // has one.
    std::optional<Json> report() const;

    // The label of an emission class value; other values unchanged.
    Q_INVOKABLE static QString euroLabel(const QString &value);
    // A decimal text, "," taken as the point; nothing for an empty, unreadable or infinite text.
    static std::optional<double> readNumber(const QString &text);
    // `value` ÷ `divisor` as the shortest text that reads back as the same number ("18", "2.55").
    static QString figure(std::optional<std::int64_t> value, double divisor, const QString &fallback);

signals:
    void updated();
    // After start(): each report, read with report().
    void reported();

private:
    struct Texts {
        QString weight, axles, height, width, length;
    };
    static Texts modeStart(bool combined);
    QString &textOf(const QString &key);
    void changed();

    bool m_towed = false;
    bool m_carOnly = false;
    bool m_started = false;
    bool m_combined = true;
    Texts m_texts;
    QString m_euro = QStringLiteral("euro6");
};

// The owners of a form: they keep its last report.
class SpecsOwner {
public:
    virtual ~SpecsOwner() = default;
    const std::optional<Json> &specs() const { return m_specs; }

protected:
    // Follows `form`'s reports into specs(); `onReport` runs after each.
    void follow(QObject *owner, VehicleSpecsFormModel *form, std::function<void()> onReport);
    std::optional<Json> m_specs;
};

} // namespace corvane::ui::vehicles
