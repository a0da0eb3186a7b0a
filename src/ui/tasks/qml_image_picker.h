#pragma once

#include "platform/image_picker.h"

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

namespace corvane::ui::tasks {

// The desktop's image picker: asks the task page's file dialog (pickRequested) and waits for its
// answer (chosen with the file, or an empty URL when the driver cancelled).
class QmlImagePicker : public QObject, public ImagePicker {
    Q_OBJECT
    // The dialog's filter of readable image formats.
    Q_PROPERTY(QString nameFilter READ nameFilter CONSTANT)
public:
    static QmlImagePicker &instance();

    QCoro::Task<std::optional<QString>> pickImage() override;
    Q_INVOKABLE void chosen(const QUrl &file);
    QString nameFilter() const { return imageNameFilter(); }

signals:
    void pickRequested();
    void answered(const QUrl &file);
};

// QML access: ImagePickerBridge.chosen(url), onPickRequested.
struct ImagePickerBridgeForeign {
    Q_GADGET
    QML_FOREIGN(corvane::ui::tasks::QmlImagePicker)
    QML_NAMED_ELEMENT(ImagePickerBridge)
    QML_SINGLETON
public:
    static QmlImagePicker *create(QQmlEngine *, QJSEngine *)
    {
        QJSEngine::setObjectOwnership(&QmlImagePicker::instance(), QJSEngine::CppOwnership);
        return &QmlImagePicker::instance();
    }
};

} // namespace corvane::ui::tasks
