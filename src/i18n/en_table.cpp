#include "i18n/en_table.h"

#include <QHash>

namespace corvane::i18n {

namespace {

struct RawRow {
    const char *bg;
    const char *en;
};

// Generated from en_table.tsv by tools/i18n/make_table.py.
constexpr RawRow kRows[] = {
#include "i18n/en_table.inc"
};

struct SenseRow {
    Sense sense;
    const char *bg;
    const char *en;
};

// Words whose second meaning needs its own English text; the plain row holds the first meaning.
constexpr SenseRow kSenseRows[] = {
    {Sense::Number, "пет", "five"},
};

struct Table {
    QList<TextRow> rows;
    QHash<QString, qsizetype> index;

    Table()
    {
        rows.reserve(qsizetype(std::size(kRows)));
        for (const RawRow &r : kRows) {
            const QString bg = QString::fromUtf8(r.bg);
            const QString en = QString::fromUtf8(r.en);
            // A repeated key keeps its first place and takes the later text.
            if (auto it = index.constFind(bg); it != index.constEnd()) {
                rows[*it].en = en;
                continue;
            }
            index.insert(bg, rows.size());
            rows.append({bg, en});
        }
    }
};

const Table &table()
{
    static const Table t;
    return t;
}

} // namespace

const QList<TextRow> &englishRows() { return table().rows; }

std::optional<QString> english(const QString &bg, Sense sense)
{
    if (sense != Sense::Plain) {
        for (const SenseRow &r : kSenseRows) {
            if (r.sense == sense && bg == QString::fromUtf8(r.bg))
                return QString::fromUtf8(r.en);
        }
    }
    const Table &t = table();
    const auto it = t.index.constFind(bg);
    if (it == t.index.constEnd())
        return std::nullopt;
    return t.rows.at(*it).en;
}

} // namespace corvane::i18n
