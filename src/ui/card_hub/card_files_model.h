#pragma once

#include "tacho/tacho_files.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlEngine>

namespace corvane::ui::cardhub {

// The card files of the store as list rows, newest first: whose card it is (else the file name),
// when it was read and whether the server has it. Follows the store row by row: a file sent
// changes its row, a download puts one at the top, anything else (a load) starts the list anew.
// Event-loop thread only.
class CardFilesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the card page's view-model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, SentRole };

    explicit CardFilesModel(tacho::TachoFiles &files, QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void follow();
    void reset(const QList<tacho::TachoFile> &files);

    QPointer<tacho::TachoFiles> m_files;
    QList<tacho::TachoFile> m_rows; // a copy of the store's list as last seen, row by row
};

} // namespace corvane::ui::cardhub
