#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

namespace corvane::ui {

// Named arguments of a text, in order: {"time", "07:09"} fills "{time}".
using TextArgs = QList<QPair<QString, QString>>;

// The one place where the UI layer's texts are handed to the translation routine. Until the
// translations are linked in, the Bulgarian text is kept and only its placeholders are filled.
QString uiText(const QString &text, const TextArgs &args = {});

// Fills "{name}" placeholders; unknown placeholders stay as written.
QString fillPlaceholders(QString text, const TextArgs &args);

// QML side of uiText: UiText.tr("днес {time}", {time: "07:09"}).
class UiText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString tr(const QString &text, const QVariantMap &args = {}) const;
};

} // namespace corvane::ui
