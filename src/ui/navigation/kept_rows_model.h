#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace corvane::ui {

// Display rows for a QML Repeater or view, each known by a key: a stop's id, a marker's kind and
// place. New rows keep the delegates of the rows whose keys stay: their changed values come as
// dataChanged, rows that went are removed, new ones inserted and rows that changed places moved;
// the list is never reset. So a list whose texts change every second keeps its items (and their
// scene nodes). A row reaches the delegate as `modelData`, its map of values. Event-loop thread only.
class KeptRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { ModelDataRole = Qt::UserRole + 1 };

    struct Row {
        QString key;
        QVariantMap values;
    };

    explicit KeptRowsModel(QObject *parent = nullptr);

    // Takes the rows in their new order. Of rows with one key, the later ones are told apart by
    // their position among them.
    void setRows(std::vector<Row> rows);

    int count() const { return int(m_rows.size()); }
    const QVariantMap &at(int row) const { return m_rows[std::size_t(row)].values; }
    // The rows' maps, as a QVariantList.
    QVariantList list() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    int find(const QString &key, int from) const;

    std::vector<Row> m_rows;
};

} // namespace corvane::ui
