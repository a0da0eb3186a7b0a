/*
 * Turns the present rows into a new list by single removals, moves and inserts, so that views keep
 * the delegates of rows that stay. setRows first makes the keys unique, drops the rows that went,
 * then walks the new order from the top; everything above the current place is already final. Each
 * change to m_rows sits between its begin and end call, as Qt's views require.
 */
#include "ui/navigation/kept_rows_model.h"

#include <QSet>

#include <algorithm>

namespace corvane::ui {

KeptRowsModel::KeptRowsModel(QObject *parent) : QAbstractListModel(parent) {}

void KeptRowsModel::setRows(std::vector<Row> rows)
{
    // Three rows with key "a" become "a", "a#1" and "a#2". Without this the search by key would
    // find the same row for each.
    QHash<QString, int> seen;
    for (Row &row : rows)
        if (const int n = seen[row.key]++; n > 0)
            row.key += QStringLiteral("#%1").arg(n);
    QSet<QString> keys;
    for (const Row &row : rows)
        keys.insert(row.key);
    const int before = count();
    // The rows that went, from the end.
    for (int i = count() - 1; i >= 0; --i) {
        // Going from the end keeps the indexes still to be visited valid.
        if (keys.contains(m_rows[std::size_t(i)].key))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // The rest in order: each row in its place, moved there or inserted.
    QSet<QString> movedDown;
    for (int i = 0; i < int(rows.size()); ++i) {
        Row &row = rows[std::size_t(i)];
        // Rows above i are settled, so the search starts at i.
        const int at = find(row.key, i);
        // From A B C to B C A, A goes down in one move instead of B and C each coming up.
        if (at == i + 1 && !movedDown.contains(m_rows[std::size_t(i)].key)) {
            // The row here has a place further down and the next one belongs here: that one row
            // goes down, rather than every row up to its place coming up one by one.
            const QString &key = m_rows[std::size_t(i)].key;
            int place = i + 1;
            while (place < int(rows.size()) && rows[std::size_t(place)].key != key)
                ++place;
            // Rows still to be inserted can put the place past the present end.
            place = std::min(place, count() - 1);
            // Qt counts the destination before the row is taken out, hence one more when moving
            // down.
            beginMoveRows({}, i, i, {}, place + 1);
            Row moved = std::move(m_rows[std::size_t(i)]);
            m_rows.erase(m_rows.begin() + i);
            m_rows.insert(m_rows.begin() + place, std::move(moved));
            endMoveRows();
            // A row goes down at most once, so repeating a place cannot go on forever.
            movedDown.insert(m_rows[std::size_t(place)].key);
            --i; // this place again
            continue;
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(m_rows.begin() + i, std::move(row));
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            Row moved = std::move(m_rows[std::size_t(at)]);
            m_rows.erase(m_rows.begin() + at);
            m_rows.insert(m_rows.begin() + i, std::move(moved));
            endMoveRows();
        }
        // Equal values send nothing, which spares the delegate an update.
        if (m_rows[std::size_t(i)].values != row.values) {
            m_rows[std::size_t(i)].values = std::move(row.values);
            emit dataChanged(index(i), index(i), {ModelDataRole});
        }
    }
    if (count() != before)
        emit countChanged();
}

QVariantList KeptRowsModel::list() const
{
    QVariantList out;
    out.reserve(qsizetype(m_rows.size()));
    for (const Row &row : m_rows)
        out.append(row.values);
    return out;
}

int KeptRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeptRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != ModelDataRole)
        return {};
    return m_rows[std::size_t(index.row())].values;
}

QHash<int, QByteArray> KeptRowsModel::roleNames() const { return {{ModelDataRole, "modelData"}}; }

int KeptRowsModel::find(const QString &key, int from) const
{
    for (int i = from; i < count(); ++i)
        if (m_rows[std::size_t(i)].key == key)
            return i;
    return -1;
}

} // namespace corvane::ui
