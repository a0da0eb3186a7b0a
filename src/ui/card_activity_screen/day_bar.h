#pragma once

#include "tacho/activity_report.h"
#include "ui/color_scheme.h"

#include <QFont>
#include <QMetaType>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace corvane::ui::activity {

// One card day as QML passes it around: shared, never copied, compared by identity.
struct DayRef {
    std::shared_ptr<const tacho::ActivityDay> day;
    bool operator==(const DayRef &other) const { return day == other.day; }
};

// Paints one card day as a bar as long as the day: the activity stretches at their place, and in
// the detailed mode the hour marks and axis labels below, the vehicles, places and incidents above,
// and a frame round the selected stretch. Plain QPainter, no item.
class DayBarPainter {
public:
    static constexpr double kCompactHeight = 12;
    static constexpr double kDetailedTop = 18;
    static constexpr double kDetailedBar = 44;
    static constexpr double kDetailedHeight = 78;

    DayBarPainter(const tacho::ActivityDay &day, bool detailed, int selected, const ColorScheme &scheme,
                  const QFont &labelFont);

    static double heightOf(bool detailed) { return detailed ? kDetailedHeight : kCompactHeight; }
    double top() const { return m_detailed ? kDetailedTop : 0; }
    double barHeight() const { return m_detailed ? kDetailedBar : kCompactHeight; }

    void paint(QPainter &painter, double width) const;
    // The stretch under position x of a bar `width` wide: the first one with start ≤ minute < end,
    // "none" stretches included; none off every stretch or while the bar has no width.
    std::optional<int> hitTest(double x, double width) const;

    // The left edge of a label `labelWidth` wide centred on `centre`, kept inside [0, width]; a
    // label wider than the bar starts at 0.
    static double labelLeft(double centre, double labelWidth, double width);

    // Labels from the report are cut to this many characters before they are measured.
    static constexpr int kMaxLabelChars = 64;
    // Of each list of a day (stretches, ticks, places, incidents) only this many are drawn or hit:
    // a day of minute-by-minute changes has under 1500 stretches.
    static constexpr std::size_t kMaxItems = 4096;
    // A bar is never painted wider than this.
    static constexpr double kMaxWidth = 16384;

private:
    double lengthMin() const;
    double xOf(double minute, double width) const { return minute * width / lengthMin(); }
    // The position of a minute of the report, kept inside the day.
    double clampedX(qint64 minute, double width) const;
    std::pair<double, double> span(qint64 startMin, qint64 endMin, double width) const;
    // Whole pixel columns of a bar `width` wide; 0 for no width (or one that is not a number).
    static int columnCount(double width);
    // For each pixel column, the index of the stretch (not "none") painted on top there, or -1.
    std::vector<int> columnOwners(double width) const;
    void paintMarks(QPainter &painter, double width) const;
    void paintVehicles(QPainter &painter, double width) const;

    const tacho::ActivityDay &m_day;
    bool m_detailed;
    int m_selected;
    const ColorScheme &m_scheme;
    QFont m_font;
};

// The day bar item: compact in the month's day rows, detailed on the day page, where a tap on a
// stretch gives segmentTapped(index) (the page's TapHandler calls tapAt).
class DayBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant day READ day WRITE setDay NOTIFY changed)
    Q_PROPERTY(bool detailed READ detailed WRITE setDetailed NOTIFY changed)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed)
public:
    explicit DayBar(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    QVariant day() const { return QVariant::fromValue(m_day); }
    void setDay(const QVariant &day);
    bool detailed() const { return m_detailed; }
    void setDetailed(bool detailed);
    int selected() const { return m_selected; }
    void setSelected(int selected);

    // A tap at x (item coordinates): segmentTapped with the stretch there, if any.
    Q_INVOKABLE void tapAt(double x);

signals:
    void changed();
    void segmentTapped(int index);

private:
    DayRef m_day;
    bool m_detailed = false;
    int m_selected = -1;
};

// The axis labels' font: the theme's small label size.
QFont dayBarFont();

} // namespace corvane::ui::activity

Q_DECLARE_METATYPE(corvane::ui::activity::DayRef)
