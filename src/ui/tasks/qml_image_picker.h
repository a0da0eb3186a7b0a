#pragma once

#include "platform/image_picker.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace corvane::ui::tasks {

// Why the task page's file dialog cannot be opened in `engine`, or an empty text when it can. Where
// the desktop has no file dialog of its own, Qt draws one whose QML lists the folder with
// Qt.labs.folderlistmodel; when that module is missing, Qt 6.4 crashes as the dialog opens.
QString fileDialogProblem(QQmlEngine &engine);

// The desktop's image picker: asks the task page's file dialog (pickRequested) and waits for its
// answer (chosen with the file, or an empty URL when the driver cancelled). A dialog that cannot be
// opened fails the pick with the reason, and is not asked.
class QmlImagePicker : public QObject, public ImagePicker {
    Q_OBJECT
    // The dialog's filter of readable image formats.
    Q_PROPERTY(QString nameFilter READ nameFilter CONSTANT)
public:
    static QmlImagePicker &instance();

    QCoro::Task<std::optional<QString>> pickImage() override;
    Q_INVOKABLE void chosen(const QUrl &file);
    QString nameFilter() const { return imageNameFilter(); }
    // The engine whose task page shows the dialog: the last one that made the QML singleton.
    void setEngine(QQmlEngine *engine) { m_engine = engine; }

signals:
    void pickRequested();
    void answered(const QUrl &file);

private:
    QPointer<QQmlEngine> m_engine;
};

// QML access: ImagePickerBridge.chosen(url), onPickRequested.
struct ImagePickerBridgeForeign {
    Q_GADGET
    QML_FOREIGN(corvane::ui::tasks::QmlImagePicker)
    QML_NAMED_ELEMENT(ImagePickerBridge)
    QML_SINGLETON
public:
    static QmlImagePicker *create(QQmlEngine *engine, QJSEngine *)
    {
        QJSEngine::setObjectOwnership(&QmlImagePicker::instance(), QJSEngine::CppOwnership);
        QmlImagePicker::instance().setEngine(engine);
        return &QmlImagePicker::instance();
    }
};

} // namespace corvane::ui::tasks
