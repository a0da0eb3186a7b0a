/*
 * Turns the state of an offline map store into texts and rows for the page, and turns taps into
 * store calls. The getters read the store anew, so `updated`, repeated from the store and the
 * language, is enough to refresh the page. Kept here are just the search text and the one open
 * question. New downloads and updates go through `start`, which either queues the codes or opens a
 * mobile-data question; `answer` then closes it and queues them. A question carries its codes, so
 * they are not worked out again between asking and answering.
 */
#include "ui/offline/offline_maps_model.h"

#include "i18n/lang.h"
#include "i18n/tr.h"
#include "offline/network.h"
#include "ui/log.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace corvane::ui::offline {

using corvane::offline::DownloadState;
using corvane::offline::DownloadWait;
using corvane::offline::InstalledMap;
using corvane::offline::NetKind;
using corvane::offline::Network;
using corvane::offline::OfflineCountry;
using corvane::offline::OfflineMaps;

namespace {
OfflineMaps *g_store = nullptr;
Lang *g_lang = nullptr;
} // namespace

void OfflineMapsModel::useStore(OfflineMaps *store, Lang *lang)
{
    g_store = store;
    g_lang = lang;
}

OfflineMapsModel::OfflineMapsModel(OfflineMaps &store, Lang *lang, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_lang(lang)
{
    connect(&m_store, &OfflineMaps::changed, this, &OfflineMapsModel::updated);
    // The texts are translated when read, so a language change has to refresh the page just as a
    // store change does.
    connect(&langObject(), &Lang::changed, this, &OfflineMapsModel::updated);
    refresh();
}

// A language set without a store is ignored: `g_lang` counts only together with `g_store`.
OfflineMapsModel::OfflineMapsModel(QObject *parent)
    : OfflineMapsModel(g_store ? *g_store : OfflineMaps::instance(), g_store ? g_lang : nullptr, parent)
{
}

Lang &OfflineMapsModel::langObject() const { return m_lang ? *m_lang : Lang::instance(); }

bool OfflineMapsModel::english() const { return langObject().isEnglish(); }

QString OfflineMapsModel::tr(const QString &text, const i18n::Args &args) const
{
    return i18n::translate(langObject().locale(), text, args);
}

QString OfflineMapsModel::fmtSize(qint64 bytes, bool english)
{
    const QString locale = english ? QStringLiteral("en") : QStringLiteral("bg");
    // The unit is chosen before rounding: 999 600 000 bytes are under the limit and give "1000
    // MB", while 1 000 000 000 give "1,0 GB" in Bulgarian. Sizes under half a megabyte show as "0
    // MB".
    if (bytes < 1'000'000'000) {
        const qint64 mb = qint64(std::llround(double(bytes) / 1e6));
        return i18n::translate(locale, QStringLiteral("{n} MB"), {{QStringLiteral("n"), mb}});
    }
    QString n = QString::number(double(bytes) / 1e9, 'f', 1);
    // `QString::number` writes a dot whatever the system locale, so the comma is put in by hand.
    if (!english)
        n.replace(u'.', u',');
    return i18n::translate(locale, QStringLiteral("{n} GB"), {{QStringLiteral("n"), n}});
}

QString OfflineMapsModel::fmtSize(qint64 bytes) { return fmtSize(bytes, Lang::instance().isEnglish()); }

QString OfflineMapsModel::fmtBuild(const QString &text)
{
    if (text.size() != 8)
        return text;
    return text.mid(6, 2) + u'.' + text.mid(4, 2) + u'.' + text.left(4);
}

void OfflineMapsModel::setQuery(const QString &query)
{
    // The early return spares the page a reread of every property that shares `updated`.
    if (query == m_query)
        return;
    m_query = query;
    emit updated();
}

QString OfflineMapsModel::shownName(const QString &code) const
{
    // A country absent from the store's list shows its code in capitals: "bg" gives "BG".
    const OfflineCountry *c = m_store.country(code);
    return c ? c->name(english()) : code.toUpper();
}

QVariantMap OfflineMapsModel::waitCard() const
{
    const auto wait = m_store.waitReason();
    // A reason to wait matters only while something is queued. Any reason other than Wi-Fi is
    // shown as missing internet, without the mobile-data button.
    if (!wait || m_store.queue().isEmpty())
        return {};
    const bool wifi = *wait == DownloadWait::wifi;
    const qsizetype count = m_store.queue().size();
    const QString left = size(m_store.pendingBytes());
    return {
        {QStringLiteral("icon"), wifi ? QStringLiteral("wifi_find") : QStringLiteral("cloud_off")},
        {QStringLiteral("title"), wifi ? tr(QStringLiteral("Картите чакат Wi-Fi"))
                                       : tr(QStringLiteral("Няма интернет – тегленето продължава само, когато се появи"))},
        {QStringLiteral("line"), count == 1 ? tr(QStringLiteral("Остават {size}"), {{QStringLiteral("size"), left}})
                                            : tr(QStringLiteral("{count} държави · остават {size}"),
                                                 {{QStringLiteral("count"), count}, {QStringLiteral("size"), left}})},
        {QStringLiteral("mobileButton"), wifi ? tr(QStringLiteral("Тегли сега през мобилни данни")) : QString()},
    };
}

QString OfflineMapsModel::storageTitle() const
{
    return tr(QStringLiteral("Заети: {size}"), {{QStringLiteral("size"), size(m_store.totalBytes())}});
}

QString OfflineMapsModel::storageLine() const
{
    // A known build wins over an error or a reload under way, so the line keeps the date of the
    // data. The test also makes the dereference below valid, as the argument of `value_or` is
    // evaluated even when `manifestState` is set.
    if (m_store.manifestBuild()) {
        const QString date = fmtBuild(m_store.manifestState().value_or(*m_store.manifestBuild()));
        return tr(QStringLiteral("Данни от OpenStreetMap към {date} · обновяват се всяка нощ"),
                  {{QStringLiteral("date"), date}});
    }
    if (m_store.listError())
        return *m_store.listError();
    if (m_store.listLoading())
        return tr(QStringLiteral("Зареждам списъка…"));
    return {};
}

QStringList OfflineMapsModel::installedByName() const
{
    QList<std::pair<QString, QString>> named;
    for (const InstalledMap &m : m_store.installed())
        named.append({shownName(m.code), m.code});
    // Names compare by UTF-16 code unit, not by language rules; equal names keep the store's
    // order.
    std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList codes;
    for (const auto &[name, code] : named)
        codes.append(code);
    return codes;
}

QString OfflineMapsModel::updateAllText() const
{
    qsizetype count = 0;
    // Updates already queued are counted here but left out of `updateAllCodes`: with three
    // updates, one of them queued, the text says 3 and a tap starts two.
    for (const InstalledMap &m : m_store.installed())
        count += m_store.hasUpdate(m.code) ? 1 : 0;
    if (count == 0)
        return {};
    return tr(QStringLiteral("Обнови всички ({count})"), {{QStringLiteral("count"), count}});
}

QStringList OfflineMapsModel::updateAllCodes() const
{
    QStringList codes;
    for (const QString &code : installedByName()) {
        if (m_store.hasUpdate(code) && !m_store.queued(code))
            codes.append(code);
    }
    return codes;
}

QVariantMap OfflineMapsModel::downloadRow(const QString &code, const DownloadState &state) const
{
    const bool current = m_store.currentCode() == code;
    // A cancelled download is not a failure even with a status set, so it keeps its progress line
    // instead of the status text.
    const bool failed = state.status && !state.cancelled();
    QString line;
    if (failed) {
        line = *state.status;
    } else {
        line = tr(QStringLiteral("{done} от {total}"),
                  {{QStringLiteral("done"), size(state.received)}, {QStringLiteral("total"), size(state.total)}});
        if (!current) {
            const auto wait = m_store.waitReason();
            QString label;
            // A country allowed over mobile data is not held back by missing Wi-Fi, so it reads as
            // merely queued. A held one can come out as "120 MB от 300 MB · Чака Wi-Fi".
            if (wait == DownloadWait::wifi && !m_store.mobileAllowed(code))
                label = tr(QStringLiteral("Чака Wi-Fi"));
            else if (wait == DownloadWait::network)
                label = tr(QStringLiteral("Чака интернет"));
            else
                label = tr(QStringLiteral("на опашка"));
            line += QStringLiteral(" · ") + label;
        }
    }
    return {
        {QStringLiteral("code"), code},
        {QStringLiteral("kind"), QStringLiteral("download")},
        {QStringLiteral("title"), shownName(code)},
        {QStringLiteral("line"), line},
        {QStringLiteral("fraction"), state.fraction()},
        {QStringLiteral("current"), current},
        {QStringLiteral("failed"), failed},
    };
}

QVariantList OfflineMapsModel::deviceRows() const
{
    QVariantList rows;
    const auto &downloads = m_store.downloads();
    for (const QString &code : installedByName()) {
        // The download takes over the row of its installed map, and the second loop adds only
        // countries not installed, so no country gets two rows.
        if (downloads.contains(code)) {
            rows.append(downloadRow(code, downloads.value(code)));
            continue;
        }
        const InstalledMap *m = m_store.installedMap(code);
        const bool update = m_store.hasUpdate(code);
        QStringList parts{size(m->size)};
        if (!m->state.isEmpty())
            parts.append(tr(QStringLiteral("към {date}"), {{QStringLiteral("date"), fmtBuild(m->state)}}));
        parts.append(update ? tr(QStringLiteral("има по-нова · {size}"),
                                 {{QStringLiteral("size"), size(m_store.updateBytes(code))}})
                            : tr(QStringLiteral("актуална")));
        rows.append(QVariantMap{
            {QStringLiteral("code"), code},
            {QStringLiteral("kind"), QStringLiteral("installed")},
            {QStringLiteral("title"), shownName(code)},
            {QStringLiteral("line"), parts.join(QStringLiteral(" · "))},
            {QStringLiteral("hasUpdate"), update},
            {QStringLiteral("updateEnabled"), update && !m_store.queued(code)},
        });
    }
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        if (!m_store.installedMap(it.key()))
            rows.append(downloadRow(it.key(), it.value()));
    }
    return rows;
}

QVariantList OfflineMapsModel::availableRows() const
{
    const QString q = m_query.trimmed().toLower();
    const bool en = english();
    QVariantList rows;
    for (const OfflineCountry &c : m_store.countries()) {
        if (m_store.installedMap(c.code))
            continue;
        // The English name is searched too, so Latin letters find a country while the names are
        // shown in Bulgarian.
        if (!q.isEmpty() && !c.name(en).toLower().contains(q) && !c.nameEn.toLower().contains(q))
            continue;
        // A country with a download entry already has its row in `deviceRows`. One that is only
        // queued stays here, marked by `queued`.
        if (m_store.downloads().contains(c.code))
            continue;
        rows.append(QVariantMap{
            {QStringLiteral("code"), c.code},
            {QStringLiteral("title"), c.name(en)},
            {QStringLiteral("size"), size(c.size)},
            {QStringLiteral("queued"), m_store.queued(c.code)},
            {QStringLiteral("queuedText"), tr(QStringLiteral("на опашка"))},
        });
    }
    return rows;
}

QString OfflineMapsModel::downloadAllText() const
{
    // The button offers the whole list, so it is hidden while a search narrows it.
    if (!m_query.trimmed().isEmpty())
        return {};
    qsizetype available = 0;
    qint64 bytes = 0;
    for (const OfflineCountry &c : m_store.countries()) {
        if (m_store.installedMap(c.code))
            continue;
        // Running and queued countries count towards the two needed for the button, but not
        // towards its size: of 100, 200 and 300 MB with the first running, three are available and
        // the text says 500 MB. Updates of installed maps are not part of this figure.
        ++available;
        if (!m_store.downloads().contains(c.code) && !m_store.queued(c.code))
            bytes += c.size;
    }
    if (available < 2)
        return {};
    return tr(QStringLiteral("Изтегли цяла Европа ({size})"), {{QStringLiteral("size"), size(bytes)}});
}

QStringList OfflineMapsModel::downloadAllCandidates() const
{
    QStringList codes;
    for (const OfflineCountry &c : m_store.countries()) {
        if (m_store.installedMap(c.code) && !m_store.hasUpdate(c.code))
            continue;
        // Anything with a download entry is left out, a failed one too; `retry` is the way to
        // start that again.
        if (m_store.queue().contains(c.code) || m_store.downloads().contains(c.code))
            continue;
        codes.append(c.code);
    }
    return codes;
}

qint64 OfflineMapsModel::downloadAllBytes() const
{
    qint64 bytes = 0;
    for (const QString &code : downloadAllCandidates()) {
        // An installed map costs only its update: a 20 MB update and a new country of 300 MB make
        // 320 MB.
        if (m_store.installedMap(code))
            bytes += m_store.updateBytes(code);
        else if (const OfflineCountry *c = m_store.country(code))
            bytes += c->size;
    }
    return bytes;
}

QVariantMap OfflineMapsModel::question() const
{
    if (!m_question)
        return {};
    // The codes are left out: the page answers with yes or no, and `answer` takes them from the
    // question itself.
    return {
        {QStringLiteral("kind"), m_question->kind},
        {QStringLiteral("icon"), m_question->icon},
        {QStringLiteral("title"), m_question->title},
        {QStringLiteral("text"), m_question->text},
        {QStringLiteral("noText"), m_question->noText},
        {QStringLiteral("yesText"), m_question->yesText},
    };
}

void OfflineMapsModel::setMapsOn(bool on) { m_store.setEnabled(on); }
void OfflineMapsModel::setWifiOnly(bool on) { m_store.setWifiOnly(on); }
void OfflineMapsModel::setNightlyOn(bool on) { m_store.setNightlyOn(on); }
void OfflineMapsModel::refresh() { m_store.refresh(); }

void OfflineMapsModel::open(Question question)
{
    // A question already open is replaced, and its codes are dropped without an answer.
    m_question = std::move(question);
    emit questionChanged();
}

void OfflineMapsModel::closeQuestion()
{
    m_question.reset();
    emit questionChanged();
}

void OfflineMapsModel::askDelete(const QString &code)
{
    const InstalledMap *m = m_store.installedMap(code);
    if (!m)
        return;
    open({QStringLiteral("delete"), QStringLiteral("delete"),
          tr(QStringLiteral("Да изтрия ли картата на {country}?"), {{QStringLiteral("country"), shownName(code)}}),
          tr(QStringLiteral("Освобождава {size}. Може да я изтеглиш пак по всяко време."),
             {{QStringLiteral("size"), size(m->size)}}),
          tr(QStringLiteral("Откажи")), tr(QStringLiteral("Изтрий")), {code}});
}

void OfflineMapsModel::askDownloadAll()
{
    const QStringList codes = downloadAllCandidates();
    open({QStringLiteral("all"), QStringLiteral("download"), tr(QStringLiteral("Да изтегля ли цяла Европа?")),
          tr(QStringLiteral("{count} държави, {size}. Тегли по Wi-Fi и провери, че има толкова свободно място."),
             {{QStringLiteral("count"), codes.size()}, {QStringLiteral("size"), size(downloadAllBytes())}}),
          tr(QStringLiteral("Откажи")), tr(QStringLiteral("Изтегли")), codes});
}

void OfflineMapsModel::answer(bool yes)
{
    if (!m_question)
        return;
    // Copied and closed before acting: closing resets `m_question`, and `start` may open a
    // mobile-data question that a later close would wipe out.
    const Question q = *m_question;
    closeQuestion();
    if (q.kind == u"delete") {
        if (yes)
            m_store.remove(q.codes.value(0));
    } else if (q.kind == u"all") {
        if (yes)
            start(q.codes);
    } else {
        // The mobile-data question queues the codes either way; the answer only decides whether
        // mobile data may be used.
        for (const QString &code : q.codes)
            m_store.download(code, yes);
    }
}

void OfflineMapsModel::dismiss()
{
    // Unlike a no, this drops the codes: after the mobile-data question nothing is queued.
    if (m_question)
        closeQuestion();
}

// Takes the list by value because the coroutine can still be suspended when the caller's list is
// gone.
QCoro::Task<void> OfflineMapsModel::start(QStringList codes)
{
    if (codes.isEmpty())
        co_return;
    if (m_store.wifiOnly()) {
        // The model may be destroyed during the wait, so no member may be touched after it until
        // `self` is tested.
        QPointer<OfflineMapsModel> self(this);
        // Stays `free` if the check throws, so the codes are then queued without asking, though
        // still without leave to use mobile data.
        NetKind kind = NetKind::free;
        try {
            kind = co_await Network::check();
        } catch (const std::exception &e) {
            qCInfo(lcUi) << "network check failed:" << e.what();
        }
        if (!self)
            co_return; // the page closed meanwhile
        if (kind == NetKind::metered) {
            // What is still to come: an installed country's update, another's full file, less
            // what a part file already holds.
            qint64 bytes = 0;
            for (const QString &code : codes) {
                const OfflineCountry *c = m_store.country(code);
                const qint64 whole = m_store.installedMap(code) ? m_store.updateBytes(code) : c ? c->size : 0;
                // Counts only what is left: 300 MB with 120 MB received adds 180 MB. The floor of
                // 0 keeps a part file larger than the expected size from lowering the sum.
                bytes += std::max<qint64>(whole - m_store.downloads().value(code).received, 0);
            }
            open({QStringLiteral("mobile"), QStringLiteral("signal_cellular_alt"), tr(QStringLiteral("Няма Wi-Fi")),
                  tr(QStringLiteral("Връзката е през мобилни данни. Да тегля ли {size} сега, или да изчакам Wi-Fi?"),
                     {{QStringLiteral("size"), size(bytes)}}),
                  tr(QStringLiteral("Изчакай Wi-Fi")), tr(QStringLiteral("Тегли сега")), codes});
            co_return;
        }
    }
    for (const QString &code : codes)
        m_store.download(code, false);
}

} // namespace corvane::ui::offline
