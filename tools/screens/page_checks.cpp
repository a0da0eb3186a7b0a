#include "page_checks.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane::screens {

namespace {

// Qt's Text.ElideNone and the alignments, as their enum values.
constexpr int kElideNone = 3;
constexpr int kAlignRight = Qt::AlignRight;
constexpr int kAlignHCenter = Qt::AlignHCenter;
constexpr int kAlignBottom = Qt::AlignBottom;
constexpr int kAlignVCenter = Qt::AlignVCenter;

// One visible item as drawn: its place in the painting order, its rectangle in the window, the
// part of it that clipping lets through, and its opacity with its parents'.
struct Drawn {
    QQuickItem *item;
    QRectF rect;
    QRectF visible;
    QQuickItem *clipper; // the nearest clipping parent, or null (the window)
    double opacity;
    // A button drawn faint as a whole (a row set back on purpose, as a disabled one is) is judged
    // by its colours at full strength: its labels must read then, and what it covers in it stays
    // covered. The nearest such button around the item, and the item's opacity without its fading.
    const QQuickItem *faintButton;
    double fullOpacity;
};

bool isText(const QQuickItem *item) { return item->inherits("QQuickText"); }
bool isRectangle(const QQuickItem *item) { return item->inherits("QQuickRectangle"); }
bool isFlickable(const QQuickItem *item) { return item && item->inherits("QQuickFlickable"); }
bool isButton(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton")
        || QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("Chip_QML"));
}

// What the driver presses or sets: buttons, round buttons, chips, switches, and the fields,
// lists to pick from and sliders of the controls.
bool isControl(const QQuickItem *item)
{
    return isButton(item) || item->inherits("QQuickComboBox") || item->inherits("QQuickTextField")
        || item->inherits("QQuickSlider") || item->inherits("QQuickSpinBox");
}

// Children in the order they are painted: by z, then as declared.
QList<QQuickItem *> paintOrder(QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

void collect(QQuickItem *item, const QRectF &clip, QQuickItem *clipper, double opacity, const QQuickItem *faint,
             double fullOpacity, std::vector<Drawn> &out)
{
    if (!item->isVisible())
        return;
    opacity *= item->opacity();
    if (opacity <= 0.01)
        return;
    if (isButton(item) && item->opacity() < 0.99)
        faint = item;
    else
        fullOpacity *= item->opacity();
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    out.push_back({item, rect, rect & clip, clipper, opacity, faint, fullOpacity});
    QRectF inner = clip;
    if (item->clip()) {
        inner = clip & rect;
        clipper = item;
    }
    for (QQuickItem *child : paintOrder(item))
        collect(child, inner, clipper, opacity, faint, fullOpacity, out);
}

// The opacity a layer is judged at for a text in the faint button `faint` (or none): at full
// strength inside that button, as drawn elsewhere.
double judgedOpacity(const Drawn &layer, const QQuickItem *faint)
{
    return faint && layer.faintButton == faint ? layer.fullOpacity : layer.opacity;
}

// The rectangle a text item's letters take, in the window: inside its paddings, by its alignment.
QRectF textRect(const Drawn &d)
{
    const QQuickItem *t = d.item;
    const double w = t->property("contentWidth").toReal(), h = t->property("contentHeight").toReal();
    const double left = t->property("leftPadding").toReal(), right = t->property("rightPadding").toReal();
    const double top = t->property("topPadding").toReal(), bottom = t->property("bottomPadding").toReal();
    const double inner_w = t->width() - left - right, inner_h = t->height() - top - bottom;
    double x = left, y = top;
    const int h_align = t->property("effectiveHorizontalAlignment").isValid()
                            ? t->property("effectiveHorizontalAlignment").toInt()
                            : t->property("horizontalAlignment").toInt();
    if (h_align & kAlignRight)
        x = left + inner_w - w;
    else if (h_align & kAlignHCenter)
        x = left + (inner_w - w) / 2;
    const int v_align = t->property("verticalAlignment").toInt();
    if (v_align & kAlignBottom)
        y = top + inner_h - h;
    else if (v_align & kAlignVCenter)
        y = top + (inner_h - h) / 2;
    return t->mapRectToScene(QRectF(x, y, w, h));
}

// The item as a finding names it: the two nearest object names on its way up, and the start of
// its text with icon glyphs (the icon font's private-use characters) written as "<icon>".
QString label(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *i = item; i && names.size() < 2; i = i->parentItem())
        if (!i->objectName().isEmpty())
            names.prepend(i->objectName());
    QString text;
    for (const QChar c : item->property("text").toString().simplified())
        text += c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF ? QStringLiteral("<icon>") : QString(c);
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    return QStringLiteral("%1 \"%2\"").arg(names.isEmpty() ? QStringLiteral("text") : names.join(QStringLiteral(" > ")), text);
}

QColor colorOf(const QQuickItem *item) { return item->property("color").value<QColor>(); }

// `top` with its alpha and `opacity` laid over the opaque `below`.
QColor over(const QColor &top, double opacity, const QColor &below)
{
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// Items that draw something of their own that the check cannot read: pictures, canvases, painted
// items, the map.
bool drawsUnknown(const QQuickItem *item)
{
    // A button's ripple draws only while it is pressed; shader effects are the style's shadows and
    // layers, which show what lies under them.
    const QByteArray kind = item->metaObject()->className();
    return (item->flags() & QQuickItem::ItemHasContents) && !isRectangle(item) && !isText(item)
        && !item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit") && !kind.contains("Ripple")
        && !kind.contains("ShaderEffect");
}

// What shows behind the middle of `area` under the item at `index`: the filled rectangles drawn
// before it, from the last opaque one up; nothing when a picture or painted item lies between.
std::optional<QColor> backgroundAt(const std::vector<Drawn> &drawn, size_t index, const QRectF &area,
                                   const QColor &windowColor)
{
    const QPointF middle = area.center();
    const QQuickItem *faint = drawn[index].faintButton;
    std::vector<const Drawn *> layers;
    for (size_t i = index; i-- > 0;) {
        const Drawn &d = drawn[i];
        if (!d.visible.contains(middle))
            continue;
        if (drawsUnknown(d.item))
            return std::nullopt;
        if (!isRectangle(d.item))
            continue;
        const QColor c = colorOf(d.item);
        if (c.alpha() == 0)
            continue;
        layers.push_back(&d);
        if (c.alpha() == 255 && judgedOpacity(d, faint) >= 0.99)
            break;
    }
    QColor result = windowColor;
    result.setAlpha(255);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        result = over(colorOf((*it)->item), judgedOpacity(**it, faint), result);
    return result;
}

// True when a filled, opaque rectangle drawn between `from` and `to` covers `area`.
bool coveredBetween(const std::vector<Drawn> &drawn, size_t from, size_t to, const QRectF &area)
{
    const QQuickItem *faint = drawn[from].faintButton;
    for (size_t i = from + 1; i < to; ++i) {
        const Drawn &d = drawn[i];
        if (isRectangle(d.item) && colorOf(d.item).alpha() == 255 && judgedOpacity(d, faint) >= 0.99
            && d.visible.contains(area))
            return true;
    }
    return false;
}

// A tool tip lies over what it explains on purpose.
bool inToolTip(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p->inherits("QQuickPopupItem") && p->parent() && p->parent()->inherits("QQuickToolTip"))
            return true;
    return false;
}

// Markers on a map stand where their places are, close ones over each other.
const QQuickItem *mapOf(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (QByteArray(p->metaObject()->className()).contains("MapView"))
            return p;
    return nullptr;
}

bool isAncestor(const QQuickItem *a, const QQuickItem *b)
{
    for (const QQuickItem *i = b->parentItem(); i; i = i->parentItem())
        if (i == a)
            return true;
    return false;
}

// The pop-up (dialog, sheet, menu, message) an item is drawn in, or null.
const QQuickItem *popupOf(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p->inherits("QQuickPopupItem"))
            return p;
    return nullptr;
}

// The nearest scrolling view around an item, or null.
const QQuickItem *flickableOf(const QQuickItem *item)
{
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (isFlickable(p))
            return p;
    return nullptr;
}

// Every visible item of the window as drawn, in painting order.
std::vector<Drawn> drawnItems(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    std::vector<Drawn> drawn;
    collect(root, QRectF(QPointF(0, 0), window->size()), nullptr, 1.0, nullptr, 1.0, drawn);
    return drawn;
}

// Where a text's letters show in the window: its letters' rectangle, clipped by its clipping
// parents and the window.
QRectF shownLetters(const Drawn &d, QQuickWindow *window)
{
    QRectF clip = QRectF(QPointF(0, 0), window->size());
    for (const QQuickItem *p = d.item; p; p = p->parentItem())
        if (p->clip())
            clip &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
    return textRect(d) & clip;
}

// A control that an opaque rectangle drawn after it lies over, and that rectangle; those that
// do so on purpose are left out: what the control draws itself, a pop-up over the page, a tool
// tip, a list's rows under what stands over the list (the driver scrolls them out), markers on
// a map.
std::vector<Finding> coveredControls(const std::vector<Drawn> &drawn)
{
    std::vector<Finding> findings;
    constexpr double kSliver = 2;
    for (size_t c = 0; c < drawn.size(); ++c) {
        const Drawn &control = drawn[c];
        if (!isControl(control.item) || control.visible.width() < kSliver || control.visible.height() < kSliver)
            continue;
        if (inToolTip(control.item) || mapOf(control.item))
            continue;
        const QQuickItem *popup = popupOf(control.item);
        const QQuickItem *list = flickableOf(control.item);
        for (size_t i = c + 1; i < drawn.size(); ++i) {
            const Drawn &cover = drawn[i];
            if (!isRectangle(cover.item) || colorOf(cover.item).alpha() < 255 || cover.opacity < 0.99)
                continue;
            const QRectF both = control.visible & cover.visible;
            if (both.width() < kSliver || both.height() < kSliver)
                continue;
            if (isAncestor(control.item, cover.item) || inToolTip(cover.item) || popupOf(cover.item) != popup
                || (list && !isAncestor(list, cover.item)))
                continue;
            // The mark a list (a tab bar's row) sets on its current item, as a tab's underline.
            const auto *mark = list ? list->property("highlightItem").value<QQuickItem *>() : nullptr;
            if (mark && (cover.item == mark || isAncestor(mark, cover.item)))
                continue;
            findings.push_back({Finding::Kind::covered, label(control.item),
                                QStringLiteral("%1 covers %2 x %3 px of it")
                                    .arg(label(cover.item))
                                    .arg(qRound(both.width()))
                                    .arg(qRound(both.height()))});
            break;
        }
    }
    return findings;
}

} // namespace

QString toString(Finding::Kind kind)
{
    switch (kind) {
    case Finding::Kind::overlap:
        return QStringLiteral("overlap");
    case Finding::Kind::cut:
        return QStringLiteral("cut");
    case Finding::Kind::cyrillic:
        return QStringLiteral("cyrillic");
    case Finding::Kind::contrast:
        return QStringLiteral("contrast");
    case Finding::Kind::covered:
        return QStringLiteral("covered");
    case Finding::Kind::elided:
        return QStringLiteral("elided");
    }
    return {};
}

QSet<QString> wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\x{0400}-\\x{04FF}]+"));
    QSet<QString> words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.insert(it.next().captured().toLower());
    return words;
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<Finding> checkPage(QQuickWindow *window, const CheckOptions &options)
{
    std::vector<Finding> findings;
    if (!window)
        return findings;
    const std::vector<Drawn> drawn = drawnItems(window);

    // The texts that show something: letters inside the window, not fully clipped away.
    struct Shown {
        size_t index;
        QRectF letters; // where the letters are, clipped
    };
    std::vector<Shown> texts;
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Drawn &d = drawn[i];
        if (!isText(d.item) || d.item->property("text").toString().trimmed().isEmpty())
            continue;
        if (colorOf(d.item).alpha() == 0)
            continue;
        const QRectF full = textRect(d);
        const QRectF letters = shownLetters(d, window);
        if (letters.width() < 1 || letters.height() < 1)
            continue;
        texts.push_back({i, letters});

        // Cut short: lines dropped without an ellipsis, or letters clipped away at the side. A text
        // that a scrolling view has partly moved out of sight is not cut: the driver scrolls to it.
        // Nor is a marker or label at a map's edge, whole inside what clips it on the map: the
        // driver moves the map to it.
        bool scrolledAway = false;
        for (const QQuickItem *p = d.item->parentItem(); p && !scrolledAway; p = p->parentItem())
            scrolledAway = isFlickable(p) && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(full);
        if (const QQuickItem *map = mapOf(d.item); map && !scrolledAway) {
            QRectF onMap = full;
            for (const QQuickItem *p = d.item; p && p != map; p = p->parentItem())
                if (p->clip())
                    onMap &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            scrolledAway = onMap.width() >= full.width() - 1 && onMap.height() >= full.height() - 1;
        }
        const bool elides = scrolledAway || d.item->property("elide").toInt() != kElideNone;
        if (!elides && d.item->property("truncated").toBool()) {
            findings.push_back({Finding::Kind::cut, label(d.item), QStringLiteral("lines are dropped without an ellipsis")});
        } else if (!elides && (letters.left() > full.left() + 1 || letters.right() < full.right() - 1)
                   && !isFlickable(d.clipper)) {
            findings.push_back({Finding::Kind::cut, label(d.item),
                                QStringLiteral("%1 of %2 px of its width show").arg(qRound(letters.width())).arg(qRound(full.width()))});
        } else if (!elides && d.clipper && !isFlickable(d.clipper)
                   && (letters.top() > full.top() + 1 || letters.bottom() < full.bottom() - 1)) {
            findings.push_back({Finding::Kind::cut, label(d.item),
                                QStringLiteral("%1 of %2 px of its height show").arg(qRound(letters.height())).arg(qRound(full.height()))});
        }

        if (options.english) {
            const QString text = d.item->property("text").toString();
            QStringList foreign;
            for (const QString &w : wordsOf(text))
                if (!options.serverWords.contains(w))
                    foreign << w;
            if (!foreign.isEmpty()) {
                foreign.sort();
                findings.push_back({Finding::Kind::cyrillic, label(d.item),
                                    QStringLiteral("Bulgarian in an English page: %1").arg(foreign.join(QStringLiteral(", ")))});
            }
        }
    }

    // Two texts on top of each other, unless something opaque drawn between them hides the lower one.
    for (size_t a = 0; a < texts.size(); ++a) {
        for (size_t b = a + 1; b < texts.size(); ++b) {
            const QRectF both = texts[a].letters & texts[b].letters;
            if (both.width() < 2 || both.height() < 2)
                continue;
            const Drawn &lower = drawn[texts[a].index], &upper = drawn[texts[b].index];
            const QQuickItem *map = mapOf(lower.item);
            if (map && map == mapOf(upper.item))
                continue;
            if (isAncestor(lower.item, upper.item) || inToolTip(lower.item) || inToolTip(upper.item)
                || coveredBetween(drawn, texts[a].index, texts[b].index, both))
                continue;
            findings.push_back({Finding::Kind::overlap, label(upper.item), QStringLiteral("overlaps %1").arg(label(lower.item))});
        }
    }

    // The labels of buttons and chips against what they are drawn on.
    const QColor windowColor = window->color();
    for (const Shown &t : texts) {
        const Drawn &d = drawn[t.index];
        const QQuickItem *button = nullptr;
        for (const QQuickItem *p = d.item->parentItem(); p && !button; p = p->parentItem())
            if (isButton(p))
                button = p;
        if (!button || !button->isEnabled())
            continue;
        // A sliver of a label at the edge of its list (a row all but scrolled out of sight) has
        // nothing to read.
        constexpr double kReadable = 4;
        if (t.letters.width() < kReadable || t.letters.height() < kReadable)
            continue;
        const std::optional<QColor> under = backgroundAt(drawn, t.index, t.letters, windowColor);
        if (!under)
            continue; // drawn on something only a person can judge
        const QColor background = *under;
        const QColor ink = over(colorOf(d.item), judgedOpacity(d, d.faintButton), background);
        const double ratio = contrastRatio(ink, background);
        if (ratio < options.minContrast)
            findings.push_back({Finding::Kind::contrast, label(d.item),
                                QStringLiteral("contrast %1:1 (%2 on %3), below %4:1")
                                    .arg(ratio, 0, 'f', 1)
                                    .arg(ink.name(), background.name())
                                    .arg(options.minContrast, 0, 'f', 1)});
    }

    for (Finding &f : coveredControls(drawn))
        findings.push_back(std::move(f));
    return findings;
}

PageTexts textsOf(QQuickWindow *window)
{
    PageTexts texts;
    if (!window)
        return texts;
    for (const Drawn &d : drawnItems(window)) {
        if (!isText(d.item) || colorOf(d.item).alpha() == 0)
            continue;
        const QString text = d.item->property("text").toString().simplified();
        const QRectF letters = shownLetters(d, window);
        if (text.isEmpty() || letters.width() < 1 || letters.height() < 1)
            continue;
        if (d.item->property("truncated").toBool()) {
            if (d.item->property("elide").toInt() != kElideNone)
                texts.elided.push_back({label(d.item), text});
        } else {
            texts.whole.insert(text);
        }
    }
    return texts;
}

std::vector<Finding> elidedWithRoom(const PageTexts &wide, const PageTexts &narrow)
{
    std::vector<Finding> findings;
    for (const PageTexts::Elided &e : wide.elided)
        if (narrow.whole.contains(e.text))
            findings.push_back({Finding::Kind::elided, e.item,
                                QStringLiteral("cut short with an ellipsis in the wide size, whole in the narrow one")});
    return findings;
}

} // namespace corvane::screens
