/*
 * Paints the tachograph's front and turns presses on its four drawn keys into keyTapped signals.
 * The setters store what QML binds and ask for a repaint; paint() then draws everything from that
 * state. displayRect() and keyRect() give the positions to both painting and hit tests, so a key
 * reacts where it is drawn. The index 0..3 ties together keyRect(), keyNames() and the labels in
 * paint(), so their orders must agree.
 */
#include "ui/tacho/tachograph_face.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane::ui::tacho {

namespace {

constexpr double pad = 16;
constexpr double topRow = 22;
constexpr double gap = 12;

QString displayFamily()
{
    // The font is registered once, on first use, and its family kept for later paints.
    // addApplicationFont() returns -1 on failure, and the generic family is used then.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/corvane/fonts/DejaVuSansMono-Bold.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("monospace") : families.first();
    }();
    return family;
}

QColor white(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

TachographFace::TachographFace(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitWidth(320);
    // 16 + 22 + 12 + 74 + 12 + 40 + 16 = 192. displayRect() and keyRect() walk down the same
    // stack, so a new row has to be added there too.
    setImplicitHeight(pad + topRow + gap + displayHeight + gap + keyHeight + pad);
}

void TachographFace::setLines(const QStringList &lines)
{
    if (lines == m_lines)
        return;
    m_lines = lines;
    emit changed();
    update();
}

void TachographFace::setHighlight(const QString &key)
{
    if (key == m_highlight)
        return;
    m_highlight = key;
    emit changed();
    update();
}

void TachographFace::setPulse(double pulse)
{
    // Clamped before the comparison, so 1.2 after 1.0 counts as no change.
    pulse = std::clamp(pulse, 0.0, 1.0);
    if (pulse == m_pulse)
        return;
    m_pulse = pulse;
    emit changed();
    // Without a highlighted key the pulse is not visible, so a running animation costs no
    // repaints.
    if (!m_highlight.isEmpty())
        update();
}

QStringList TachographFace::keyNames()
{
    return {QStringLiteral("back"), QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("ok")};
}

QColor TachographFace::pulseColor(double t)
{
    const QColor a(pulseFrom), b(pulseTo);
    // The 0.5 rounds to the nearest value before int() cuts. At t = 0.5 red 46..102, green
    // 125..187 and blue 50..106 give 74, 156 and 78.
    auto mix = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

QRectF TachographFace::displayRect() const
{
    return QRectF(pad, pad + topRow + gap, width() - 2 * pad, displayHeight);
}

QRectF TachographFace::keyRect(int index) const
{
    // Each key sits in the middle of a quarter of the inner width. At width 320 a slot is 72 wide,
    // so the keys start at x = 25, 97, 169 and 241, with y = 136. Below a width of 248 (4 * 54 + 2
    // * 16) they would overlap.
    const double y = displayRect().bottom() + gap;
    const double inner = width() - 2 * pad;
    const double slot = inner / 4;
    const double x = pad + slot * index + (slot - keyWidth) / 2;
    return QRectF(x, y, keyWidth, keyHeight);
}

void TachographFace::paint(QPainter *p)
{
    p->setRenderHint(QPainter::Antialiasing);
    // The front.
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0xFF1F2328));
    p->drawRoundedRect(QRectF(0, 0, width(), height()), 16, 16);

    // Model caption and card slot.
    QFont caption;
    caption.setPixelSize(11);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p->setFont(caption);
    p->setPen(white(0.54));
    p->drawText(QRectF(pad, pad, width() / 2, topRow), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VDO DTCO 4.1"));
    p->setPen(Qt::NoPen);
    p->setBrush(white(0.24));
    p->drawRoundedRect(QRectF(width() - pad - 40, pad + (topRow - 6) / 2, 40, 6), 3, 3);

    // The display.
    const QRectF lcd = displayRect();
    QColor border(Qt::black);
    border.setAlphaF(0.54f);
    p->setBrush(QColor(0xFFB9D7A8));
    p->setPen(QPen(border, 2));
    // A 2 px pen is centred on its path, so the 1 px inset keeps the border inside displayRect().
    p->drawRoundedRect(lcd.adjusted(1, 1, -1, -1), 6, 6);
    QFont mono(displayFamily());
    mono.setPixelSize(18);
    mono.setWeight(QFont::Bold);
    mono.setStyleHint(QFont::Monospace);
    p->setFont(mono);
    p->setPen(QColor(0xFF1B2A17));
    const QFontMetricsF fm(mono);
    const double lineH = fm.height();
    const QRectF textArea = lcd.adjusted(12, 4, -12, -4);
    double y = textArea.center().y() - lineH * m_lines.size() / 2;
    for (const QString &line : m_lines) {
        const QString shown = fm.elidedText(line, Qt::ElideRight, textArea.width());
        p->drawText(QRectF(textArea.left(), y, textArea.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += lineH;
    }

    // The keys.
    const QStringList names = keyNames();
    const QStringList labels = {QStringLiteral("\u21A9"), QStringLiteral("\u25B2"), QStringLiteral("\u25BC"),
                                QStringLiteral("OK")};
    QFont keyFont;
    keyFont.setPixelSize(16);
    keyFont.setWeight(QFont::ExtraBold);
    for (int i = 0; i < 4; ++i) {
        const QRectF r = keyRect(i);
        const bool lit = names[i] == m_highlight;
        if (lit && m_pulse > 0) {
            // The glow: soft rings of accent green fading outwards over 14 px.
            QColor glow(0xFF69F0AE);
            // The filled shapes overlap, so the tint builds up towards the key. At full pulse the
            // widest (k = 14) adds an alpha of 0.01 and the narrowest (k = 2) 0.13.
            for (int k = 14; k >= 1; k -= 2) {
                glow.setAlphaF(float(m_pulse * 0.6 * (1.0 - double(k) / 15) / 4));
                p->setPen(Qt::NoPen);
                p->setBrush(glow);
                p->drawRoundedRect(r.adjusted(-k, -k, k, k), 8 + k, 8 + k);
            }
        }
        p->setPen(Qt::NoPen);
        p->setBrush(lit ? pulseColor(m_pulse) : QColor(plainKey));
        p->drawRoundedRect(r, 8, 8);
        p->setPen(Qt::white);
        p->setFont(keyFont);
        p->drawText(r, Qt::AlignCenter, labels[i]);
    }
}

void TachographFace::mousePressEvent(QMouseEvent *event)
{
    m_pressed = -1;
    for (int i = 0; i < 4; ++i)
        if (keyRect(i).contains(event->position()))
            m_pressed = i;
    // A press beside the keys is refused, so it goes on to whatever lies beneath and no release
    // follows here.
    event->setAccepted(m_pressed >= 0);
}

void TachographFace::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts when press and release hit the same key; sliding off cancels it.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed >= 0 && keyRect(pressed).contains(event->position()))
        emit keyTapped(keyNames()[pressed]);
}

} // namespace corvane::ui::tacho
