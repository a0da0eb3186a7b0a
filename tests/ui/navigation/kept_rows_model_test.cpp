/*
 * Checks that giving the model a new list turns into the fewest row changes instead of a reset, so
 * a view can keep the delegates of rows that stay. Each table case fills a model, attaches signal
 * spies and sets the second list; the signals are then counted and the resulting rows read back. A
 * row is known by its key: the same key with another value is a change, and the same key elsewhere
 * is a move.
 */
#include "ui/navigation/kept_rows_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using corvane::ui::KeptRowsModel;

namespace {

// Rows "key=value" as the model takes them.
std::vector<KeptRowsModel::Row> rows(const QStringList &list)
{
    std::vector<KeptRowsModel::Row> out;
    for (const QString &item : list) {
        const QStringList parts = item.split('=');
        // value(1) gives an empty string for an item without "=", where parts[1] would be out of
        // range; parts[0] always exists, as split() returns at least one part.
        out.push_back({parts[0], QVariantMap{{"key", parts[0]}, {"value", parts.value(1)}}});
    }
    return out;
}

QStringList shown(const KeptRowsModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        // Reads through data() and the role, the way a delegate does, rather than through the
        // model's own accessors.
        const QVariantMap row = model.data(model.index(i), KeptRowsModel::ModelDataRole).toMap();
        out << row.value("key").toString() + "=" + row.value("value").toString();
    }
    return out;
}

struct Case {
    const char *name;
    QStringList before;
    QStringList after;
    int changed;  // dataChanged signals
    int removed;  // rows removed
    int inserted; // rows inserted
    int moved;    // rows moved
};

TEST(KeptRowsModelTest, NewRowsKeepTheRowsWhoseKeysStay)
{
    // The counts are of signals, one for each row: two changed neighbours make two dataChanged.
    // Moves have to be minimal, so the first of five rows going last is one move, not four. With
    // repeated keys the nth row of a key is paired with the nth: from a=1, a=2 to a=1, a=3, a=4
    // the second row changes and the third is inserted.
    const Case cases[] = {
        {"the same rows", {"a=1", "b=2"}, {"a=1", "b=2"}, 0, 0, 0, 0},
        {"a value changes", {"a=1", "b=2", "c=3"}, {"a=1", "b=20", "c=3"}, 1, 0, 0, 0},
        {"every value changes", {"a=1", "b=2"}, {"a=10", "b=20"}, 2, 0, 0, 0},
        {"the first goes", {"a=1", "b=2", "c=3"}, {"b=2", "c=3"}, 0, 1, 0, 0},
        {"one in the middle goes and the rest change", {"a=1", "b=2", "c=3"}, {"a=0", "c=0"}, 2, 1, 0, 0},
        {"one comes at the end", {"a=1", "b=2"}, {"a=1", "b=2", "c=3"}, 0, 0, 1, 0},
        {"one comes first", {"b=2", "c=3"}, {"a=1", "b=2", "c=3"}, 0, 0, 1, 0},
        {"one goes, another comes", {"a=1", "b=2", "c=3"}, {"b=2", "c=3", "d=4"}, 0, 1, 1, 0},
        {"two swap", {"a=1", "b=2", "c=3"}, {"b=2", "a=1", "c=3"}, 0, 0, 0, 1},
        {"the last comes first", {"a=1", "b=2", "c=3"}, {"c=3", "a=1", "b=2"}, 0, 0, 0, 1},
        {"the first goes last", {"a=1", "b=2", "c=3", "d=4", "e=5"}, {"b=2", "c=3", "d=4", "e=5", "a=1"}, 0, 0, 0, 1},
        {"one goes down past others and changes", {"a=1", "b=2", "c=3", "d=4"}, {"b=2", "c=3", "a=9", "d=4"}, 1, 0, 0, 1},
        {"one goes down as another comes", {"a=1", "b=2", "c=3"}, {"b=2", "n=0", "c=3", "a=1"}, 0, 0, 1, 1},
        {"all go", {"a=1", "b=2"}, {}, 0, 2, 0, 0},
        {"from none", {}, {"a=1", "b=2"}, 0, 0, 2, 0},
        {"rows of one key told apart by their order", {"a=1", "a=2"}, {"a=1", "a=3", "a=4"}, 1, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeptRowsModel model;
        // Watches the model during both setRows() calls and aborts the test if the signals and the
        // row counts disagree at any step, which the final comparison would not notice.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rows(c.before));
        // The spies start after the first fill, so they see only what the second list causes.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy count(&model, &KeptRowsModel::countChanged);
        model.setRows(rows(c.after));
        EXPECT_EQ(shown(model), c.after);
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(changed.count(), c.changed);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(moved.count(), c.moved);
        // Only the sizes before and after matter. In "one goes, another comes" the list goes from
        // 3 rows to 2 and back to 3, and countChanged must stay silent.
        EXPECT_EQ(count.count(), c.before.size() == c.after.size() ? 0 : 1);
        EXPECT_EQ(model.count(), c.after.size());
        EXPECT_EQ(model.list().size(), c.after.size());
    }
}

TEST(KeptRowsModelTest, TheRowsReachTheDelegateAsModelData)
{
    KeptRowsModel model;
    model.setRows(rows({"a=1"}));
    // "modelData" is the name QML delegates read, so renaming the role would leave them without
    // data. Other roles answer with an invalid value.
    EXPECT_EQ(model.roleNames().value(KeptRowsModel::ModelDataRole), "modelData");
    EXPECT_EQ(model.at(0).value("value").toString(), "1");
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

} // namespace
