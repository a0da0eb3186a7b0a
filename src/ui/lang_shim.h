#pragma once

#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace corvane {

// QML's view of the process-wide Lang: `Lang.locale`, `Lang.tr(text, {name: value, ...})` with the
// arguments applied in the object's own order, and `Lang.set(code)`.
class LangShim : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Lang)
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
public:
    explicit LangShim(QObject *parent = nullptr);

    QString locale() const;
    Q_INVOKABLE QString tr(const QString &text, const QJSValue &args = QJSValue()) const;
    Q_INVOKABLE void set(const QString &code);

signals:
    void localeChanged();
};

} // namespace corvane
