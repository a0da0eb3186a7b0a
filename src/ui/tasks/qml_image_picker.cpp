/*
 * Lets C++ code await a file chosen in a QML dialog. pickImage() probes the engine, emits
 * pickRequested() and sleeps until chosen() passes the dialog's answer on through answered().
 */
#include "ui/tasks/qml_image_picker.h"

#include <QCoroSignal>
#include <QQmlComponent>

#include <stdexcept>

namespace corvane::ui::tasks {

QString fileDialogProblem(QQmlEngine &engine)
{
    // Compiled only, never made: importing is what fails.
    QQmlComponent probe(&engine);
    probe.setData("import Qt.labs.folderlistmodel\nFolderListModel {}\n", QUrl());
    return probe.isError() ? probe.errors().constFirst().description() : QString();
}

QmlImagePicker &QmlImagePicker::instance()
{
    static QmlImagePicker picker;
    return picker;
}

QCoro::Task<std::optional<QString>> QmlImagePicker::pickImage()
{
    // With no engine set, or after it is gone, there is nothing to probe and the dialog is asked
    // directly.
    if (m_engine) {
        if (const QString problem = fileDialogProblem(*m_engine); !problem.isEmpty())
            throw std::runtime_error(("the file dialog cannot be opened: " + problem).toStdString());
    }
    auto answer = qCoro(this, &QmlImagePicker::answered);
    emit pickRequested();
    const QUrl file = co_await std::move(answer);
    if (file.isEmpty())
        co_return std::nullopt;
    // A URL that is not a local file is returned as its full text.
    co_return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

void QmlImagePicker::chosen(const QUrl &file) { emit answered(file); }

} // namespace corvane::ui::tasks
