#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace corvane::ui {

// What kit components remember across being rebuilt: whether an expandable tile with a given key
// was open. Lives as long as the QML engine.
class KitMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE bool expanded(const QString &key, bool fallback) const { return m_expanded.value(key, fallback); }
    Q_INVOKABLE void setExpanded(const QString &key, bool on)
    {
        if (!key.isEmpty())
            m_expanded.insert(key, on);
    }

private:
    QHash<QString, bool> m_expanded;
};

} // namespace corvane::ui
