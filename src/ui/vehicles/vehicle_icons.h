#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

class QPainter;

// Side views of the fleet's vehicle kinds, painted from simple shapes in the theme's colours, and
// the names of the kinds. Drawing units: one kind fills a box 64 × 40, facing right.
namespace corvane::ui::vehicles {

struct VehicleColours {
    QColor ink;     // the body
    QColor accent;  // windows and couplings
    QColor surface; // rims, hubs and stripes, which read as gaps
};

// The display name of a kind; any other text unchanged.
QString vehicleLabel(const QString &type);
bool isTowedKind(const QString &type);
// How far the motor vehicle stands to the right of its trailer, in drawing units.
double motorAt(const QString &type, const QString &trailerType);
// The width of a combination in drawing units.
double comboWidth(const QString &type, const QString &trailerType);
// Paints `type` (with `trailerType` behind it when not empty) into a box `height` high at the
// painter's origin.
void paintVehicle(QPainter &painter, const QString &type, const QString &trailerType, double height,
                  const VehicleColours &colours);

// One vehicle kind, `size` high and 1.6 × `size` wide; repainted when the theme changes.
class VehicleIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY shapeChanged)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY shapeChanged)
public:
    explicit VehicleIcon(QQuickItem *parent = nullptr);

    QString type() const { return m_type; }
    void setType(const QString &type);
    double size() const { return m_size; }
    void setSize(double size);

    Q_INVOKABLE static QString label(const QString &type) { return vehicleLabel(type); }
    Q_INVOKABLE static bool isTowed(const QString &type) { return isTowedKind(type); }

    void paint(QPainter *painter) override;

signals:
    void shapeChanged();

protected:
    virtual QString trailer() const { return {}; }
    void resize();

private:
    QString m_type;
    double m_size = 32;
};

// A motor vehicle with its coupled trailer behind it; without a trailer the single icon.
class CombinationIcon : public VehicleIcon {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trailerType READ trailerType WRITE setTrailerType NOTIFY shapeChanged)
public:
    explicit CombinationIcon(QQuickItem *parent = nullptr);

    QString trailerType() const { return m_trailerType; }
    void setTrailerType(const QString &type);

protected:
    QString trailer() const override { return m_trailerType; }

private:
    QString m_trailerType;
};

} // namespace corvane::ui::vehicles
