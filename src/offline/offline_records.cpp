/*
 * Turns the JSON of the server's manifest and of installed maps into plain records, and installed
 * maps back into JSON. For a manifest, the bytes are parsed, every country is read, and only then
 * are countries with unusable names dropped. The two kinds of trouble end differently: a missing
 * or mistyped required field throws and fails the entire manifest, while an unfit or clashing file
 * name costs just the country that has it. Data states fall back to the build when the JSON gives
 * none.
 */
#include "offline/offline_records.h"

#include "platform/app_paths.h"

#include <QSet>

#include <algorithm>

namespace corvane::offline {

namespace {

// The result is empty when there is no list. The number of values is not checked, so code that
// indexes the result has to look at its size first.
std::vector<double> readBbox(const Json &j)
{
    std::vector<double> out;
    if (const Json *list = json::optArray(j, "bbox")) {
        for (const Json &v : *list) {
            if (!v.is_number())
                throw json::JsonError("bbox holds a value that is not a number");
            out.push_back(v.get<double>());
        }
    }
    return out;
}

std::int64_t requireNumberAsInt(const Json &j, std::string_view key)
{
    if (auto v = json::optNumberAsInt(j, key))
        return *v;
    throw json::JsonError(std::string(key) + " is not a whole-number size");
}

Json bboxJson(const std::vector<double> &bbox)
{
    Json out = Json::array();
    for (double v : bbox)
        out.push_back(json::number(v));
    return out;
}

} // namespace

MapUpdate MapUpdate::fromJson(const Json &j)
{
    MapUpdate u;
    u.from = json::requireString(j, "from");
    u.to = json::requireString(j, "to");
    u.file = json::optString(j, "file");
    // A link without a size counts as 0 bytes, whereas a country's own size is required.
    u.size = json::optNumberAsInt(j, "size").value_or(0);
    return u;
}

OfflineCountry OfflineCountry::fromJson(const Json &j)
{
    OfflineCountry c;
    c.code = json::requireString(j, "code");
    // Both names fall back to the code, so a country without a translation still has a label.
    c.nameBg = json::optString(j, "name_bg").value_or(c.code);
    c.nameEn = json::optString(j, "name_en").value_or(c.code);
    c.file = json::requireString(j, "file");
    c.size = requireNumberAsInt(j, "size");
    c.build = json::optString(j, "build");
    c.state = json::optString(j, "state");
    // With neither a state nor a build of its own the country's state stays none; the manifest's
    // values are not copied in.
    if (!c.state)
        c.state = c.build;
    if (const Json *list = json::optArray(j, "updates")) {
        for (const Json &u : *list)
            c.updates.push_back(MapUpdate::fromJson(u));
    }
    c.bbox = readBbox(j);
    return c;
}

// The state starts as the build, which means no patch is applied yet. It is read from the member,
// not from the parameter, which has been moved from by then; this relies on build being declared
// before state in the struct.
InstalledMap::InstalledMap(QString code_, QString build_, QString path_, qint64 size_, std::vector<double> bbox_)
    : code(std::move(code_))
    , build(std::move(build_))
    , path(std::move(path_))
    , size(size_)
    , bbox(std::move(bbox_))
    , state(build)
{
}

Json InstalledMap::toJson() const
{
    Json patchList = Json::array();
    for (const QString &p : patches)
        patchList.push_back(json::str(p));
    Json j = Json::object();
    j["code"] = json::str(code);
    j["build"] = json::str(build);
    j["path"] = json::str(path);
    j["size"] = size;
    j["bbox"] = bboxJson(bbox);
    j["state"] = json::str(state);
    j["patches"] = std::move(patchList);
    return j;
}

InstalledMap InstalledMap::fromJson(const Json &j)
{
    InstalledMap m(json::requireString(j, "code"), json::requireString(j, "build"), json::requireString(j, "path"),
                   requireNumberAsInt(j, "size"), readBbox(j));
    // A record without a state is taken as unpatched: its data is that of its build.
    m.state = json::optString(j, "state").value_or(m.build);
    if (const Json *list = json::optArray(j, "patches")) {
        for (const Json &p : *list) {
            if (!p.is_string())
                throw json::JsonError("patches holds a value that is not a text");
            m.patches.append(json::qstr(p.get<std::string>()));
        }
    }
    return m;
}

double DownloadState::fraction() const
{
    // A total of 0 or less means the size is not known, and dividing by it must be avoided.
    // Otherwise 50 of 200 gives 0.25, and 300 of 200 is held at 1.
    if (total < 1)
        return 0;
    return std::clamp(double(received) / double(total), 0.0, 1.0);
}

bool isSafeMapName(const QString &name) { return AppPaths::isPlainName(name); }

namespace {

// A link's file lands in the maps folder under its own name: it must not be able to name a file of
// the store (an installed country file, a download's ".part", a merged patch).
bool storeOwnedName(const QString &name)
{
    // Only the end of the name counts, in any letter case: "x.PART" and "x.merged.patch" are
    // refused, a plain "x.patch" is not.
    for (const char *suffix : {".pmtiles", ".part", ".merged.patch"}) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// `manifestBuild` is the build of a country that names none of its own: it becomes part of the
// country's file names as much as the country's own would.
bool safeCountry(const OfflineCountry &c, const std::optional<QString> &manifestBuild)
{
    // The country's own build wins over the manifest's. When both are absent there is no build to
    // test and the country can still pass.
    const std::optional<QString> &build = c.build ? c.build : manifestBuild;
    if (!isSafeMapName(c.code) || (build && !isSafeMapName(*build)))
        return false;
    // A country without updates passes, and so does a link without a file, since no local file is
    // named after it. The from and to states are tested even then.
    return std::all_of(c.updates.begin(), c.updates.end(), [](const MapUpdate &u) {
        return isSafeMapName(u.from) && isSafeMapName(u.to) && (!u.file || (isSafeMapName(*u.file) && !storeOwnedName(*u.file)));
    });
}

// Link file names (case-folded, as Windows compares them) used more than once in the manifest: a
// second download under the name would replace a patch another link, or another country, stands on.
QSet<QString> sharedLinkNames(const std::vector<OfflineCountry> &countries)
{
    // A name enters the second set from its second use on. With "A.patch" in one country and
    // "a.patch" in another, the first use only marks "a.patch" as seen and the second reports it
    // as shared.
    QSet<QString> seen;
    QSet<QString> shared;
    for (const OfflineCountry &c : countries) {
        for (const MapUpdate &u : c.updates) {
            if (!u.file)
                continue;
            const QString key = u.file->toCaseFolded();
            if (seen.contains(key))
                shared.insert(key);
            seen.insert(key);
        }
    }
    return shared;
}

} // namespace

Manifest readManifest(const Json &document)
{
    if (!document.is_object())
        throw json::JsonError("the manifest is not a JSON object");
    Manifest m;
    m.build = json::optString(document, "build");
    m.state = json::optString(document, "state");
    if (!m.state)
        m.state = m.build;
    // An absent or null list gives a manifest without countries; any other value that is not an
    // array throws.
    if (const Json *member = json::member(document, "countries"); member && !member->is_null()) {
        if (!member->is_array())
            throw json::JsonError("countries is not a list");
        std::vector<OfflineCountry> read;
        for (const Json &entry : *member)
            read.push_back(OfflineCountry::fromJson(entry));
        // The names are counted over all countries before any is dropped, so a name also used by a
        // country that is refused below still counts as shared.
        const QSet<QString> shared = sharedLinkNames(read);
        for (OfflineCountry &c : read) {
            // Every country that uses a shared name is left out, not just the later ones, so the
            // outcome does not depend on their order in the manifest.
            const bool clash = std::any_of(c.updates.begin(), c.updates.end(),
                                           [&shared](const MapUpdate &u) { return u.file && shared.contains(u.file->toCaseFolded()); });
            if (safeCountry(c, m.build) && !clash)
                m.countries.push_back(std::move(c));
        }
    }
    return m;
}

Manifest parseManifest(const QByteArray &bytes) { return readManifest(json::parseOrThrow(bytes)); }

} // namespace corvane::offline
