#pragma once

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace corvane::ui {

class NavigationController;

// The road signs over the navigation map and the average-speed card: plain values built from the
// navigation state on every rebuild; the QML only lays them out and the painted items draw them.
namespace navsigns {

inline constexpr QRgb kCameraBlue = 0xFF1565C0;
inline constexpr QRgb kSignRed = 0xFFD32F2F;
inline constexpr QRgb kSectionGreen = 0xFF2E7D32;
inline constexpr QRgb kSectionOrange = 0xFFEF6C00;
inline constexpr QRgb kSectionRed = 0xFFC62828;
inline constexpr QRgb kSectionAhead = 0xFF263238;
// A ban whose time rules do not hold now is drawn faint.
inline constexpr double kInactiveOpacity = 0.45;

// The column of signs at the top right: what applies now and just ahead.
struct SignColumn {
    struct Limit {
        QString speed; // in the driver's unit
        QString label; // the distance to it; empty for the limit in force
        bool operator==(const Limit &) const = default;
    };
    struct Overtaking {
        bool hgv = false;
        bool active = true; // the ban's time rules hold now
        QString label;      // "още {dist}" inside the zone, else the distance to it
        QString sub;        // the ban's condition, or empty
        bool operator==(const Overtaking &) const = default;
    };
    struct Camera {
        bool redLight = false;
        std::optional<int> limit; // km/h in every unit; none for a red-light camera
        QString label;
        bool operator==(const Camera &) const = default;
    };
    std::optional<Limit> current;
    std::optional<Limit> next;
    std::optional<Overtaking> overtaking;
    std::optional<Camera> camera;

    bool operator==(const SignColumn &) const = default;
};

SignColumn signColumn(const NavigationController &c);

// The colour of the card inside a section: green up to two below the limit (or without one),
// orange up to one above it, red beyond.
QRgb sectionColour(double averageKmh, std::optional<int> limit);

struct SectionCard {
    QRgb colour = kSectionGreen;
    QString icon; // the icon font's name
    QString title;
    QString subtitle; // its parts joined with " · "
    bool operator==(const SectionCard &) const = default;
};

// The card for the section the vehicle drives through, has just left (for a minute) or comes to
// within 2 km; none otherwise.
std::optional<SectionCard> sectionCard(const NavigationController &c, double along);

} // namespace navsigns

// The sign column as the screen shows it: the limit in force, the next limit, the overtaking ban
// and the camera; on a short screen, beside each other in one row. Display-ready; rebuilt on every
// change of the navigation state and of the session's settings.
class SignColumnModel : public QObject {
    Q_OBJECT
    // Whether the screen is less than 500 high; set by the screen.
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY updated)
    Q_PROPERTY(int limitSize READ limitSize NOTIFY updated)
    Q_PROPERTY(int signSize READ signSize NOTIFY updated)
    // The ban, the camera and the limits side by side instead of one under the other.
    Q_PROPERTY(bool row READ row NOTIFY updated)
    // Empty: no sign.
    Q_PROPERTY(QString currentLimit READ currentLimit NOTIFY updated)
    Q_PROPERTY(QString nextLimit READ nextLimit NOTIFY updated)
    Q_PROPERTY(QString nextLimitLabel READ nextLimitLabel NOTIFY updated)
    Q_PROPERTY(bool overtakingShown READ overtakingShown NOTIFY updated)
    Q_PROPERTY(bool overtakingHgv READ overtakingHgv NOTIFY updated)
    Q_PROPERTY(double overtakingOpacity READ overtakingOpacity NOTIFY updated)
    Q_PROPERTY(QString overtakingLabel READ overtakingLabel NOTIFY updated)
    Q_PROPERTY(QString overtakingSub READ overtakingSub NOTIFY updated)
    Q_PROPERTY(bool cameraShown READ cameraShown NOTIFY updated)
    Q_PROPERTY(bool cameraRedLight READ cameraRedLight NOTIFY updated)
    // The badge's km/h; below 0 for none.
    Q_PROPERTY(int cameraLimit READ cameraLimit NOTIFY updated)
    Q_PROPERTY(QString cameraLabel READ cameraLabel NOTIFY updated)
public:
    explicit SignColumnModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);

    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    int limitSize() const { return m_compact ? 68 : 82; }
    int signSize() const { return m_compact ? 50 : 62; }
    bool row() const;
    QString currentLimit() const;
    QString nextLimit() const;
    QString nextLimitLabel() const;
    bool overtakingShown() const { return m_column.overtaking.has_value(); }
    bool overtakingHgv() const;
    double overtakingOpacity() const;
    QString overtakingLabel() const;
    QString overtakingSub() const;
    bool cameraShown() const { return m_column.camera.has_value(); }
    bool cameraRedLight() const;
    int cameraLimit() const;
    QString cameraLabel() const;

    // Reads the state again; called on every change of it.
    void rebuild();

signals:
    void updated();

private:

    QPointer<NavigationController> m_c;
    QMetaObject::Connection m_session;
    navsigns::SignColumn m_column;
    bool m_compact = false;
};

// The average-speed card under the sign board.
class SectionCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QColor color READ color NOTIFY updated)
    Q_PROPERTY(QString icon READ icon NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY updated)
public:
    explicit SectionCardModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);

    bool shown() const { return m_card.has_value(); }
    QColor color() const;
    QString icon() const;
    QString title() const;
    QString subtitle() const;

    // Reads the state again; called on every change of it.
    void rebuild();

signals:
    void updated();

private:

    QPointer<NavigationController> m_c;
    QMetaObject::Connection m_session;
    std::optional<navsigns::SectionCard> m_card;
};

} // namespace corvane::ui
