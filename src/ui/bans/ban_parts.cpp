/*
 * Turns ban data into what the ban parts of the interface display: texts, icon names, card maps
 * and painted flags. BanCardFields::toMap gathers a card's values, passing them through
 * banKindIcon, toneName and banRulePills, and the result goes to QML as one map. The flag table
 * behind flagStripes decides both whether FlagPainter reports a code as known and what it paints.
 * Apart from the code and radius held by FlagPainter, nothing here changes between calls; the
 * lookup tables are constants built on first use.
 */
#include "ui/bans/ban_parts.h"

#include "i18n/tr.h"
#include "nav/driving_bans.h"
#include "platform/url_opener.h"
#include "ui/navigator.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <map>

namespace corvane::ui::bans {

QString banClock(TimePoint instant, int offsetMin, bool end) { return nav::banClockText(instant, offsetMin, end); }

QString banAt(TimePoint instant, int offsetMin, TimePoint now)
{
    return nav::banPhrase(instant, offsetMin, now, false, false);
}

// Both flags passed to banPhrase are set here and clear in banAt; they are the only difference
// between the two.
QString banUntil(TimePoint instant, int offsetMin, TimePoint now)
{
    return nav::banPhrase(instant, offsetMin, now, true, true);
}

QString banKindIcon(const QString &kind)
{
    static const std::map<QString, QString> icons{
        {QStringLiteral("night"), QStringLiteral("nights_stay")},
        {QStringLiteral("weekend"), QStringLiteral("calendar_today")},
        {QStringLiteral("holiday"), QStringLiteral("celebration")},
        {QStringLiteral("summer"), QStringLiteral("wb_sunny")},
        {QStringLiteral("winter"), QStringLiteral("ac_unit")},
        {QStringLiteral("calendar"), QStringLiteral("date_range")},
        {QStringLiteral("dosing"), QStringLiteral("traffic")},
        {QStringLiteral("sectoral"), QStringLiteral("inventory_2")},
        {QStringLiteral("transit"), QStringLiteral("swap_horiz")},
        {QStringLiteral("road"), QStringLiteral("fork_right")},
    };
    // The match is exact and case-sensitive, so "Night" would get the warning sign.
    const auto it = icons.find(kind);
    return it == icons.end() ? QStringLiteral("warning") : it->second;
}

QStringList banRulePills(const QString &rule)
{
    QStringList out;
    // "a ·  · b" gives the pills "a" and "b". An empty rule splits into one empty part, which is
    // dropped, so the list is empty.
    for (const QString &part : rule.split(QStringLiteral(" · ")))
        if (!part.trimmed().isEmpty())
            out << part;
    return out;
}

QString toneName(BanTone tone)
{
    switch (tone) {
    case BanTone::on: return QStringLiteral("on");
    case BanTone::soon: return QStringLiteral("soon");
    case BanTone::plain: return QStringLiteral("plain");
    }
    // Reached only by a value outside the enum. With no default label in the switch, compilers can
    // warn when a new tone is left out.
    return QStringLiteral("plain");
}

QVariantMap BanCardFields::toMap() const
{
    // Decides both source and sourceButton below, so a card has either a link with its button text
    // or neither. An absent source is ruled out before it is dereferenced.
    const bool openable = source && UrlOpener::isOpenable(*source);
    // The keys are read by name in QML, so a renamed key has to change there too. Absent optionals
    // become empty strings, and exemptionsTitle is filled even for an empty list, with a count of
    // 0.
    return {
        {QStringLiteral("kind"), kind},
        {QStringLiteral("icon"), banKindIcon(kind)},
        {QStringLiteral("title"), title},
        {QStringLiteral("status"), status.value_or(QString())},
        {QStringLiteral("tone"), toneName(tone)},
        {QStringLiteral("pills"), banRulePills(rule)},
        {QStringLiteral("manual"), manual},
        {QStringLiteral("roads"), roads.value_or(QString())},
        {QStringLiteral("vehicle"), vehicle},
        {QStringLiteral("note"), note.value_or(QString())},
        {QStringLiteral("exemptions"), exemptions},
        {QStringLiteral("exemptionsTitle"),
         i18n::tr(QStringLiteral("Освободени ({n})"), {{QStringLiteral("n"), QString::number(exemptions.size())}})},
        {QStringLiteral("source"), openable ? *source : QString()},
        // A source that is not an absolute http(s) URL gets no button.
        {QStringLiteral("sourceButton"),
         !openable ? QString()
         : official ? i18n::tr(QStringLiteral("Официален източник"))
                    : i18n::tr(QStringLiteral("Източник"))},
        {QStringLiteral("unofficial"), !official},
        {QStringLiteral("flag"), flag.value_or(QString())},
    };
}

int openDrivingBansScreen()
{
    return Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Bans/DrivingBansScreen.qml")));
}

bool BanTexts::openSource(const QString &url) const { return UrlOpener::instance().openLink(url); }

std::optional<FlagStripes> flagStripes(const QString &code)
{
    // Colours are 0xAARRGGBB, listed from top to bottom, or from left to right when vertical is
    // true. CH is a single plain field and CZ two stripes, because paintFlag adds the cross and
    // the triangle. Codes are matched in upper case only, and each entry needs at least one colour
    // since paintFlag divides by their number.
    static const std::map<QString, FlagStripes> table{
        {QStringLiteral("AT"), {false, {0xFFC8102E, 0xFFFFFFFF, 0xFFC8102E}}},
        {QStringLiteral("BG"), {false, {0xFFFFFFFF, 0xFF00966E, 0xFFD62612}}},
        {QStringLiteral("CH"), {false, {0xFFDA291C}}},
        {QStringLiteral("CZ"), {false, {0xFFFFFFFF, 0xFFD7141A}}},
        {QStringLiteral("DE"), {false, {0xFF000000, 0xFFDD0000, 0xFFFFCE00}}},
        {QStringLiteral("FR"), {true, {0xFF002395, 0xFFFFFFFF, 0xFFED2939}}},
        {QStringLiteral("HR"), {false, {0xFFFF0000, 0xFFFFFFFF, 0xFF171796}}},
        {QStringLiteral("HU"), {false, {0xFFCD2A3E, 0xFFFFFFFF, 0xFF436F4D}}},
        {QStringLiteral("IT"), {true, {0xFF009246, 0xFFFFFFFF, 0xFFCE2B37}}},
        {QStringLiteral("PL"), {false, {0xFFFFFFFF, 0xFFDC143C}}},
        {QStringLiteral("RO"), {true, {0xFF002B7F, 0xFFFCD116, 0xFFCE1126}}},
        {QStringLiteral("SI"), {false, {0xFFFFFFFF, 0xFF005DA4, 0xFFED1C24}}},
        {QStringLiteral("SK"), {false, {0xFFFFFFFF, 0xFF0B4EA2, 0xFFEE1C25}}},
    };
    const auto it = table.find(code);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

FlagPainter::FlagPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FlagPainter::setCode(const QString &code)
{
    // Setting the same code again neither signals nor repaints, which keeps bindings from causing
    // needless work.
    if (code == m_code)
        return;
    m_code = code;
    // Also announces known, which is derived from the code.
    emit codeChanged();
    update();
}

void FlagPainter::paint(QPainter *painter) { paintFlag(*painter, m_code, width(), height(), m_radius); }

void FlagPainter::paintFlag(QPainter &p, const QString &code, double w, double h, double radius)
{
    const auto flag = flagStripes(code);
    // Leaves before save(), so the painter is untouched for an unknown code and save() and
    // restore() stay paired.
    if (!flag)
        return;
    // The caller's pen, brush, hints and clip are put back by restore() at the end. The picture
    // starts at the painter's origin, so a caller that wants it elsewhere translates first.
    p.save();
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    // Rounds the corners and also cuts off the half pixel by which the last stripe overruns the
    // edge.
    p.setClipPath(clip);
    const double n = double(flag->colours.size());
    // With w = 30 and three vertical stripes, they start at 0, 10 and 20 and are 10.5 wide; each
    // later stripe paints over the overlap of the one before.
    for (size_t i = 0; i < flag->colours.size(); ++i) {
        p.setBrush(QColor::fromRgba(flag->colours[i]));
        if (flag->vertical)
            p.drawRect(QRectF(i * w / n, 0, w / n + 0.5, h));
        else
            p.drawRect(QRectF(0, i * h / n, w, h / n + 0.5));
    }
    if (code == QLatin1String("CH")) {
        p.setBrush(Qt::white);
        // Sized by the shorter side, so the cross keeps its shape on any rectangle. At 30 × 20 the
        // arms are 12 long and 3.4 thick, and the horizontal one starts at (9, 8.3).
        const double s = std::min(w, h), len = 0.6 * s, thick = 0.17 * s;
        p.drawRect(QRectF((w - len) / 2, (h - thick) / 2, len, thick));
        p.drawRect(QRectF((w - thick) / 2, (h - len) / 2, thick, len));
    } else if (code == QLatin1String("CZ")) {
        // Drawn after the stripes because it covers part of both: at 30 × 20 its corners are (0,
        // 0), (15, 10) and (0, 20).
        p.setBrush(QColor::fromRgba(0xFF11457E));
        QPainterPath triangle;
        triangle.moveTo(0, 0);
        triangle.lineTo(w / 2, h / 2);
        triangle.lineTo(0, h);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    p.restore();
}

} // namespace corvane::ui::bans
