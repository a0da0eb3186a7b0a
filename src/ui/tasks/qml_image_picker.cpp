#include "ui/tasks/qml_image_picker.h"

#include <QCoroSignal>

namespace corvane::ui::tasks {

QmlImagePicker &QmlImagePicker::instance()
{
    static QmlImagePicker picker;
    return picker;
}

QCoro::Task<std::optional<QString>> QmlImagePicker::pickImage()
{
    auto answer = qCoro(this, &QmlImagePicker::answered);
    emit pickRequested();
    const QUrl file = co_await std::move(answer);
    if (file.isEmpty())
        co_return std::nullopt;
    co_return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

void QmlImagePicker::chosen(const QUrl &file) { emit answered(file); }

} // namespace corvane::ui::tasks
