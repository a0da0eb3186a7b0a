/*
 * Builds the list from which a driver picks a tachograph, and runs the page that replaces the
 * current one. The free function chooserRows works purely from what it is given; ChooserModel
 * calls it again for each read and each choice, so an id is looked up among the devices known at
 * that moment. ChangePageModel moves one way through its flags: firstFrame forgets the device,
 * onTacho closes the page once a device is chosen, and end lets the service keep the previous one.
 * Those flags are never reset, so one model serves one visit to the page.
 */
#include "ui/tacho/tacho_chooser.h"

#include "i18n/tr.h"

#include <QMetaEnum>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace corvane::ui::tacho {

using corvane::tacho::TachoLink;
using i18n::tr;

namespace {

int strength(const FoundTacho &f)
{
    return f.rssi.value_or(-999);
}

QString rssiText(const FoundTacho &f)
{
    return f.rssi ? QString::number(*f.rssi) : QStringLiteral("?");
}

const char *kindName(ChooserRow::Kind kind)
{
    // Indexed by the enum value, so the order must match ChooserRow::Kind. A new kind needs its
    // name at the same position, or QML gets the wrong name.
    static const char *const names[] = {"title",    "guide",  "hint",          "bleIssue", "trouble",
                                        "searching", "nearby", "pairedHeading", "paired"};
    return names[kind];
}

} // namespace

QList<ChooserRow> chooserRows(const QList<FoundTacho> &nearby, const QList<FoundTacho> &paired,
                              std::optional<BleIssue> bleIssue, const std::optional<QString> &troubleText,
                              bool embedded)
{
    QList<FoundTacho> near = nearby;
    // A stable sort keeps devices of equal strength in their incoming order, so rows do not swap
    // places without cause when the list is rebuilt.
    std::stable_sort(near.begin(), near.end(),
                     [](const FoundTacho &a, const FoundTacho &b) { return strength(a) > strength(b); });
    QSet<QString> nearIds;
    for (const FoundTacho &f : near)
        nearIds.insert(f.id.toUpper());
    QSet<QString> pairedIds;
    QList<FoundTacho> away;
    for (const FoundTacho &f : paired) {
        // Every paired id is collected, including those in sight, because the subtitle of a nearby
        // row depends on it. Just the ones out of sight go on to the lower list.
        pairedIds.insert(f.id.toUpper());
        if (!nearIds.contains(f.id.toUpper()))
            away.append(f);
    }
    std::stable_sort(away.begin(), away.end(), [](const FoundTacho &a, const FoundTacho &b) { return a.name < b.name; });

    QList<ChooserRow> rows;
    if (embedded)
        rows.append({ChooserRow::title, tr(QStringLiteral("Избери твоя тахограф")), {}, {}});
    rows.append({ChooserRow::guide, tr(QStringLiteral("Първо свързване?")),
                 tr(QStringLiteral("Какво се натиска на тахографа и на телефона – стъпка по стъпка")), {}});
    rows.append({ChooserRow::hint,
                 tr(QStringLiteral("Наблизо може да има тахографи на други камиони. Избери своя – името е като на "
                                   "дисплея на тахографа (напр. „DTCO-E 1234 AB“). Най-близкият е с най-силен сигнал.")),
                 {}, {}});
    if (bleIssue)
        rows.append({ChooserRow::bleIssue, {}, {}, {}});
    if (troubleText)
        rows.append({ChooserRow::trouble, *troubleText, {}, {}});
    // With a Bluetooth issue the issue row stands in for this one, as "searching" would mislead.
    if (near.isEmpty() && !bleIssue)
        rows.append({ChooserRow::searching, tr(QStringLiteral("Търся…")), {}, {}});
    for (const FoundTacho &f : near) {
        const QString subtitle = pairedIds.contains(f.id.toUpper())
            ? tr(QStringLiteral("Сигнал: {rssi} dBm · сдвоен с този телефон"), {{QStringLiteral("rssi"), rssiText(f)}})
            : tr(QStringLiteral("Сигнал: {rssi} dBm"), {{QStringLiteral("rssi"), rssiText(f)}});
        rows.append({ChooserRow::nearby, f.name, subtitle, f});
    }
    if (!away.isEmpty()) {
        rows.append({ChooserRow::pairedHeading, tr(QStringLiteral("Сдвоени с този телефон")),
                     tr(QStringLiteral("Сега не се виждат – без карта в слота или без контакт тахографът не пуска "
                                       "Bluetooth. Избери своя: ще се свърже сам, щом сложиш картата.")),
                     {}});
        for (const FoundTacho &f : away)
            rows.append({ChooserRow::paired, f.name, {}, f});
    }
    return rows;
}

void ChooserModel::setServiceObject(QObject *service)
{
    auto *s = qobject_cast<TachoService *>(service);
    if (s == m_service)
        return;
    QObject::disconnect(m_listener);
    m_service = s;
    if (s)
        m_listener = connect(s, &Observable::changed, this, &ChooserModel::changed);
    emit changed();
}

void ChooserModel::setEmbedded(bool on)
{
    if (on == m_embedded)
        return;
    m_embedded = on;
    emit changed();
}

QList<ChooserRow> ChooserModel::chooserRows() const
{
    if (!m_service)
        return {};
    // The tacho:: prefix is needed: inside the class the plain name finds the member function
    // without parameters, which hides the free one.
    return tacho::chooserRows(m_service->nearby().values(), m_service->paired().values(), m_service->bleIssue(),
                              m_service->troubleText(), m_embedded);
}

QVariantList ChooserModel::rows() const
{
    QVariantList out;
    for (const ChooserRow &r : chooserRows())
        out.append(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kindName(r.kind))},
                               {QStringLiteral("text"), r.text},
                               {QStringLiteral("subtitle"), r.subtitle},
                               {QStringLiteral("id"), r.found.id}});
    return out;
}

void ChooserModel::choose(const QString &id)
{
    if (!m_service)
        return;
    for (const ChooserRow &r : chooserRows()) {
        // The kind is tested because headings and notes carry a FoundTacho too, one that stands
        // for no device. Ids are compared exactly here, since the caller passes back an id taken
        // from rows().
        if ((r.kind == ChooserRow::nearby || r.kind == ChooserRow::paired) && r.found.id == id) {
            // The row is a copy in a list of its own, so the service may change its devices during
            // this call without disturbing it.
            m_service->choose(r.found);
            return;
        }
    }
}

void ChooserModel::rescan()
{
    if (m_service)
        m_service->rescan();
}

ChangePageModel::ChangePageModel(QObject *parent) : QObject(parent), m_navigator(&Navigator::instance()) {}

ChangePageModel::~ChangePageModel()
{
    end();
}

void ChangePageModel::setServiceObject(QObject *service)
{
    auto *s = qobject_cast<TachoService *>(service);
    if (s == m_service)
        return;
    QObject::disconnect(m_listener);
    m_service = s;
    // Once the page has ended, a new service is stored but no longer listened to.
    if (s && !m_ended)
        m_listener = connect(s, &Observable::changed, this, &ChangePageModel::onTacho);
    emit changed();
}

void ChangePageModel::setPageId(int id)
{
    if (id == m_pageId)
        return;
    m_pageId = id;
    emit changed();
}

void ChangePageModel::firstFrame()
{
    // A call that comes before the service is set leaves m_started false, so a later call can
    // still do the work.
    if (m_started || m_ended || !m_service)
        return;
    m_started = true;
    m_service->changeDevice();
    // Set after changeDevice, not before: a change signalled during that call, while the old
    // device may still be known, must not count as a new choice and close the page. The direct
    // call of onTacho then checks the state once the device is forgotten.
    m_forgotten = true;
    onTacho();
}

void ChangePageModel::onTacho()
{
    if (m_ended || !m_service)
        return;
    // Both signs are needed: the link has left the choosing state and a device id is present.
    // Right after the forgetting one of them is missing, so the page stays open.
    if (m_forgotten && !m_closed && m_service->link() != TachoLink::choose && m_service->deviceId()) {
        // Set before navigating, so that a further change arriving meanwhile cannot take a second
        // page off the stack.
        m_closed = true;
        // Page id 0 means that no id was given; the page then counts as closed without any
        // navigation.
        if (m_navigator && m_pageId != 0) {
            // pop takes whatever is on top, so it is used just when that is this page; otherwise a
            // page opened above it would vanish instead.
            if (m_navigator->topPageId() == m_pageId)
                m_navigator->pop();
            else
                m_navigator->remove(m_pageId);
        }
        return;
    }
    emit changed();
}

void ChangePageModel::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Cut before keepPrevious, so the changes which that call causes do not come back to a page
    // that is going away, possibly from its destructor.
    QObject::disconnect(m_listener);
    if (m_service)
        m_service->keepPrevious();
}

int ChangePageModel::change(TachoService *service)
{
    return Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/ChangePage.qml")),
                                      {{QStringLiteral("service"), QVariant::fromValue<QObject *>(service)}});
}

} // namespace corvane::ui::tacho
