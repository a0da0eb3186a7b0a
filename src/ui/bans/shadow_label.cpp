/*
 * Draws a short text over a soft dark shadow. A change of a property ends in the changed signal,
 * which schedules a repaint; paint() then builds the text once as a path, fills it in black on an
 * off-screen image, blurs that image and draws the coloured path on top. Both fills share the
 * path, so text and shadow line up.
 */
#include "ui/bans/shadow_label.h"

#include "ui/theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace corvane::ui::bans {

namespace {

// Three box-blur passes over the alpha of `image` approach a Gaussian of that radius.
void blurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int len = dir == 0 ? w : h, count = dir == 0 ? h : w;
            line.assign(size_t(len), 0);
            for (int k = 0; k < count; ++k) {
                const auto px = [&](int i) -> QRgb & {
                    return reinterpret_cast<QRgb *>(image.scanLine(dir == 0 ? k : i))[dir == 0 ? i : k];
                };
                // The alphas are copied out first because px() writes back into the same pixels
                // the running sum still needs.
                for (int i = 0; i < len; ++i)
                    line[size_t(i)] = qAlpha(px(i));
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += line[size_t(std::clamp(i, 0, len - 1))];
                for (int i = 0; i < len; ++i) {
                    const int a = sum / (2 * radius + 1);
                    px(i) = qRgba(0, 0, 0, a);
                    // Slides the window by one pixel, with the edge pixel repeated beyond the
                    // ends. With radius 1, alphas 0 0 255 0 0 become 0 85 85 85 0 after one pass.
                    sum += line[size_t(std::min(i + radius + 1, len - 1))] - line[size_t(std::max(i - radius, 0))];
                }
            }
        }
    }
}

} // namespace

ShadowLabel::ShadowLabel(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ShadowLabel::changed, this, [this] { update(); });
}

void ShadowLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

void ShadowLabel::paint(QPainter *painter)
{
    QFont font(Theme::instance().fontFamily());
    font.setPixelSize(std::max(1, int(std::lround(m_pixelSize))));
    font.setWeight(QFont::Weight(m_weight));
    const QFontMetricsF fm(font);
    // addText() takes the baseline, hence the ascent: height 20, font height 14 and ascent 11 give
    // 3 + 11 = 14.
    const QPointF origin((width() - fm.horizontalAdvance(m_text)) / 2, (height() - fm.height()) / 2 + fm.ascent());
    QPainterPath path;
    path.addText(origin, font, m_text);

    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    QImage shadow(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))), QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(path, Qt::black);
    }
    blurAlpha(shadow, int(std::lround(m_blur * dpr / 2)));
    // Set only after painting and blurring in device pixels; set earlier, QPainter would scale by
    // it on top of p.scale().
    shadow.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), shadow);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, m_color);
}

} // namespace corvane::ui::bans
