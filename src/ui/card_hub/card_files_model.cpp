#include "ui/card_hub/card_files_model.h"

#include "ui/card_hub/card_hub_format.h"

namespace corvane::ui::cardhub {

CardFilesModel::CardFilesModel(tacho::TachoFiles &files, QObject *parent) : QAbstractListModel(parent), m_files(&files)
{
    reset(files.files());
    connect(&files, &Observable::changed, this, &CardFilesModel::follow);
}

int CardFilesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant CardFilesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const tacho::TachoFile &file = m_rows[index.row()];
    switch (role) {
    case TitleRole:
        return fileRow(file).title;
    case SubtitleRole:
        return fileRow(file).subtitle;
    case SentRole:
        return file.sent;
    }
    return {};
}

QHash<int, QByteArray> CardFilesModel::roleNames() const
{
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {SentRole, "sent"}};
}

void CardFilesModel::reset(const QList<tacho::TachoFile> &files)
{
    // Row by row, not the store's list itself: sharing it would make the store copy its whole
    // list at its next change of one file.
    m_rows.clear();
    m_rows.reserve(files.size());
    for (const tacho::TachoFile &f : files)
        m_rows.append(f);
}

// The store keeps its files in place and only puts new ones at the top; a list that does not
// read so (a load) is taken anew.
void CardFilesModel::follow()
{
    if (!m_files)
        return;
    const QList<tacho::TachoFile> &now = m_files->files();
    const qsizetype added = now.size() - m_rows.size();
    bool inPlace = added >= 0;
    for (qsizetype i = 0; inPlace && i < m_rows.size(); ++i)
        inPlace = now[i + added].path == m_rows[i].path;
    if (!inPlace) {
        beginResetModel();
        reset(now);
        endResetModel();
        emit countChanged();
        return;
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added) - 1);
        m_rows.insert(0, added, tacho::TachoFile());
        for (qsizetype i = 0; i < added; ++i)
            m_rows[i] = now[i];
        endInsertRows();
        emit countChanged();
    }
    for (qsizetype i = added; i < now.size(); ++i) {
        if (now[i] == m_rows[i])
            continue;
        m_rows[i] = now[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

} // namespace corvane::ui::cardhub
