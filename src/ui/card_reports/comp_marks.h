#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

namespace corvane::ui::reports {

// QML access to the compensation marks: the tone of a kind and the legend rows.
class CompMarks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString tone(const QString &kind) const;
    Q_INVOKABLE QVariantList legend() const;
    Q_INVOKABLE QStringList weekdays() const;
};

} // namespace corvane::ui::reports
