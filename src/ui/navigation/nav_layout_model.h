#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <vector>

namespace corvane::ui {

class NavCamera;
class NavigationController;

// Where the navigation screen puts its parts, and which are shown: the panel beside or below the
// map, the round buttons, the next-via chip, the reckoning notice, the stops panel's place, the
// detour card or the traffic pill, and the compass's mode. Display-ready; rebuilt from the
// controller's state on every change and from the window's size.
class NavLayoutModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wide READ wide NOTIFY updated)
    Q_PROPERTY(bool compact READ compact NOTIFY updated)
    Q_PROPERTY(int panelWidth READ panelWidth CONSTANT)
    // [{id, icon, tooltip, badge}] in order; "badge" is 0 for none.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY updated)
    Q_PROPERTY(bool viaChipShown READ viaChipShown NOTIFY updated)
    Q_PROPERTY(QString viaChipText READ viaChipText NOTIFY updated)
    Q_PROPERTY(QColor viaChipColor READ viaChipColor NOTIFY updated)
    Q_PROPERTY(QColor viaChipInk READ viaChipInk NOTIFY updated)
    Q_PROPERTY(QString viaChipIcon READ viaChipIcon NOTIFY updated)
    // Empty while the position is not reckoned.
    Q_PROPERTY(QString reckoningText READ reckoningText NOTIFY updated)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY updated)
    Q_PROPERTY(bool stopsPanelShown READ stopsPanelShown NOTIFY updated)
    Q_PROPERTY(int stopsPanelTop READ stopsPanelTop NOTIFY updated)
    // "detour", "pill" or "".
    Q_PROPERTY(QString bottomCard READ bottomCard NOTIFY updated)
    Q_PROPERTY(bool choosing READ choosing NOTIFY updated)
    Q_PROPERTY(bool compassAlwaysShown READ compassAlwaysShown NOTIFY updated)
    Q_PROPERTY(bool compassTurnsNorth READ compassTurnsNorth NOTIFY updated)
    Q_PROPERTY(bool offRoute READ offRoute NOTIFY updated)
    // How the overlays share a small map region, from the sizes the screen measures.
    Q_PROPERTY(int buttonColumns READ buttonColumns NOTIFY fitted)
    Q_PROPERTY(bool signsCompact READ signsCompact NOTIFY fitted)
    Q_PROPERTY(int centreLeft READ centreLeft NOTIFY fitted)
    Q_PROPERTY(int centreRight READ centreRight NOTIFY fitted)
    Q_PROPERTY(int chooserHeight READ chooserHeight NOTIFY fitted)
    Q_PROPERTY(int sideTop READ sideTop NOTIFY fitted)
    Q_PROPERTY(int stopsPanelY READ stopsPanelY NOTIFY fitted)
    Q_PROPERTY(int stopsPanelBottom READ stopsPanelBottom NOTIFY fitted)
    Q_PROPERTY(int panelMaxHeight READ panelMaxHeight NOTIFY fitted)
    // Where the vehicle shows in the map area in a view that turns with the heading: above the card
    // at the bottom while one shows.
    Q_PROPERTY(double vehicleY READ vehicleY NOTIFY fitted)
public:
    static constexpr int kWideFrom = 700;
    static constexpr int kCompactBelow = 500;

    explicit NavLayoutModel(QObject *parent = nullptr);

    void setController(NavigationController *controller, NavCamera *camera);
    void setWindowSize(double width, double height);
    // Whether a menu action exists (the screen's own, else the app's).
    void setHasMenu(bool hasMenu);

    bool wide() const { return m_width >= kWideFrom; }
    bool compact() const { return m_height < kCompactBelow; }
    int panelWidth() const { return 220; }
    QVariantList buttons() const;
    bool viaChipShown() const;
    QString viaChipText() const;
    QColor viaChipColor() const;
    // The chip's text and icons: white where it reads on the chip's colour, else near-black.
    QColor viaChipInk() const;
    QString viaChipIcon() const;
    QString reckoningText() const;
    bool hasProgress() const;
    bool stopsPanelShown() const;
    int stopsPanelTop() const;
    QString bottomCard() const;
    bool choosing() const;
    bool compassAlwaysShown() const;
    bool compassTurnsNorth() const;
    bool offRoute() const;
    // The sizes the overlays are fitted to: "region" (the map region), "topLeft" (bubble and
    // compass), "signs" (the sign column), "bottom" (the detour card or traffic pill shown, else
    // 0 × 0), "chooser" (the route chooser's full content), "centre" (the top-centre column's
    // content: its widest part and its height) and "stops" (the stops panel).
    Q_INVOKABLE void measure(const QString &part, double width, double height);
    // The chooser card's height down to the end of route row `index`, with the start button under it.
    Q_INVOKABLE void measureChooserRow(int index, double cardHeight);

    // Round buttons per row: two on a short window, one otherwise, and more while the rows would
    // run into the card at the bottom or out of the map region.
    int buttonColumns() const;
    // The signs stand side by side, as on a short window, also while the round buttons would
    // find no room under the full column.
    bool signsCompact() const;
    // The top-centre column's insets from the region's left and right edges: centred, 90 or more,
    // where the region has room for a full sign board; else just clear of the overlays beside it,
    // so the board's destinations keep their width. Never over the signs or the button grid.
    int centreLeft() const;
    int centreRight() const;
    // The route chooser's height: its content, but about half the region (at least 160), leaving
    // the signs and one row of round buttons above it. It ends between two routes, never across
    // one: it takes the route that the half reaches into whole while the region keeps a row of
    // round buttons above it (the signs then stand in a row), else ends at the route before; it
    // always shows the start button, and the first route as far as the row of round buttons
    // leaves room (its rest scrolls). 0 while not choosing.
    int chooserHeight() const;
    // Where the corner columns (bubble and compass, signs and buttons) start: under the top-centre
    // column when a narrow region leaves them room there, so the sign board spans the region;
    // else 10 from the top, beside it.
    int sideTop() const;
    bool sidesUnderCentre() const;
    // The stops panel's top, under the top-centre column where that reaches over it, and its
    // distance from the region's bottom, clear of the card and the round buttons there.
    int stopsPanelY() const;
    int stopsPanelBottom() const;
    // The most of a narrow window the guidance panel below the map takes before it scrolls: 60 %,
    // less where the map region would leave no room for the signs, a row of round buttons under
    // them and the card at the bottom, so that the card never lies over a button; never under a
    // third of the window.
    int panelMaxHeight() const;
    // The vehicle's height above the map area's bottom, as a share of it, and its y from the top.
    double vehicleFromBottom() const;
    double vehicleY() const;

    // The along-distance the screen shows: the estimate, else the progress, else 0.
    double along() const;

signals:
    void updated();
    // The fitted places changed: after a measure, and with every update.
    void fitted();

private:
    QPointer<NavigationController> m_c;
    NavCamera *m_camera = nullptr;
    double m_width = 0;
    double m_height = 0;
    bool m_hasMenu = false;
    struct Size {
        double w = 0;
        double h = 0;
    };
    Size m_region, m_topLeft, m_signs, m_bottom, m_chooser, m_centre, m_stops;
    // The chooser card's height down to the end of each route row; 0 where not measured.
    std::vector<double> m_chooserRows;
    // Where the round buttons stand in the region.
    struct Grid {
        int rows = 0;
        double top = 0, bottom = 0, left = 0;
    };
    Grid gridBox() const;
    // The sign column's height as a column, kept while the signs stand in a row.
    double m_signsColumnH = 0;
    // The sign row's height, once the signs stood in a row.
    double m_signsRowH = 0;
    bool m_fitPending = false;
    void noteFitted();
    double roomUnder(double signsH) const;
    double bottomReserve() const;
    int columnsFor(double room) const;
    // The most button columns that keep the grid right of the stops panel (all while none shows).
    int columnsBesideStops() const;
    int gridWidth(int columns) const;
    int chooserShown() const;
};

} // namespace corvane::ui
