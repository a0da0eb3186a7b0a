#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::activity {

// A small square in an activity kind's colour, hatched for a manual entry, with rounded corners
// and a hairline outline.
class ActivitySwatch : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(bool manual READ manual WRITE setManual NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
public:
    explicit ActivitySwatch(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    bool manual() const { return m_manual; }
    void setManual(bool manual);
    double size() const { return m_size; }
    void setSize(double size);

signals:
    void changed();

private:
    QString m_kind;
    bool m_manual = false;
    double m_size = 14;
};

} // namespace corvane::ui::activity
