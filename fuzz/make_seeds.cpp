// Writes the seed inputs of the fuzz targets into <folder>/<target>/ from the same builders and
// samples the tests use. Run from the fuzz build: fuzz_make_seeds fuzz/corpus
#include "offline/patch_format.h"
#include "offline/pm_directory.h"
#include "offline/pmtiles_writer.h"
#include "tacho/vdo_protocol.h"
#include "tacho/vu_protocol.h"
#include "test_country.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace corvane;
using namespace corvane::offline;

namespace {
// The corpus folder from the command line. main must set it before the first call of seed, which
// builds each path under it.
QString root;

// Writes one input to <root>/<target>/<name>, making the folders on the way. An existing file is
// truncated first, so a rerun replaces the seeds of the same name. A failed open or a short write
// ends the program through qFatal.
void seed(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = QDir(root).filePath(QString::fromLatin1(target));
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
}

// Puts the size in front as two bytes, high byte first, which is how the layered_map target finds
// the end of the older patch: 300 bytes are headed by 01 2C. The size must stay below 65536, since
// higher bits are cut off.
QByteArray withLength(const QByteArray &first) { return QByteArray(1, char(first.size() >> 8)) + char(first.size() & 0xFF) + first; }

QByteArray countryFile(std::size_t leafEntries, quint8 compression)
{
    std::vector<PmTileInput> tiles;
    // Gives 20 tiles with the ids 0, 1, 3, 4, 6, 7 up to 28; every third id is left out, so the
    // ids are not one unbroken row.
    for (quint64 id = 0; id < 30; id += 1 + id % 3)
        tiles.push_back({id, "t" + QByteArray::number(id)});
    return writePmTiles(tiles, {.internalCompression = compression, .tileCompression = compression,
                                .maxRootEntries = 4, .leafEntries = leafEntries});
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);

    const QByteArray gzipped = countryFile(4, pmCompressionGzip);
    const QByteArray plain = countryFile(8, pmCompressionNone);
    // The header target parses nothing but the header, so the front of a complete file is enough,
    // and its fields describe a file that was really built.
    seed("pm_header", "gzip", gzipped.left(kPmHeaderSize));
    seed("pm_header", "plain", plain.left(kPmHeaderSize));
    seed("pmtiles_file", "gzip-leaves", gzipped);
    seed("pmtiles_file", "plain-leaves", plain);
    // Each entry is tile id, offset, length and run length. Offsets 0, 10, 22 and 26 each follow
    // from the data before (10 + 12 = 22), while the entry at id 9 breaks the row by going back to
    // 0. Its run length of 0 marks a leaf directory in the PMTiles format. The run of 3 at id 1
    // covers ids 1 to 3.
    const std::vector<PmEntry> entries{{0, 0, 10, 1}, {1, 10, 12, 3}, {5, 22, 4, 1}, {9, 0, 40, 0}, {30, 26, 7, 2}};
    seed("pm_directory", "mixed", serializeDirectory(entries));
    seed("pm_directory", "one", serializeDirectory(std::vector<PmEntry>{{4, 0, 1, 1}}));

    // Changed runs are first id, run length and data; deleted runs are first id and run length.
    // Here ids 1 to 3 share "abc", and ids 12 to 15 are deleted.
    const QByteArray older = encodePatch("20250101", "20250102", 0, {{1, 3, "abc"}, {10, 2, "defg"}, {20, 1, "h"}},
                                         {{5, 2}, {12, 4}});
    // Starts at the version the older patch ends with, 20250102, so the two form a chain. It
    // overlaps the older one on purpose-built ids: 2 is changed again inside the run 1 to 3, 12
    // comes back after its deletion, and 1 and 20 are deleted after being changed.
    const QByteArray newer = encodePatch("20250102", "20250103", 0, {{2, 1, "new"}, {12, 1, "back"}}, {{1, 1}, {20, 3}});
    seed("map_patch", "older", older);
    seed("map_patch", "newer", newer);
    seed("map_patch", "empty", encodePatch("20250101", "20250102", 0, {}, {}));
    // Only the older patch carries a length; the newer one is whatever follows it.
    seed("layered_map", "chain", withLength(older) + newer);

    // Vector tiles of the test country: the capital at two levels and a village tile.
    for (const auto &[name, z] : {std::pair{"city10", 10}, std::pair{"city12", 12}}) {
        int x = 0, y = 0;
        mapgen::cityTile(z, x, y);
        const std::string tile = mapgen::generateTile(z, x, y);
        // The size is passed along because a tile is binary: without it QByteArray would stop at
        // the first zero byte.
        seed("vector_tile", name, QByteArray(tile.data(), qsizetype(tile.size())));
    }
    const std::string edge = mapgen::generateTile(14, 9270, 6030);
    seed("vector_tile", "outskirts", QByteArray(edge.data(), qsizetype(edge.size())));

    QByteArray packets;
    // The message has 35 bytes, more than the 18 given to packetize, so it spans several packets.
    // Each is headed by its length in one byte, as Cursor::piece reads it.
    for (const QByteArray &p : tacho::packetize(QByteArray("\x62\xFD\x8D") + QByteArray(32, '\x01'), 18))
        packets += char(p.size()) + p;
    seed("packet_assembler", "three", packets);
    // Two packets of four bytes with a zero length between them, which the target takes as a
    // reset. The explicit 11 is needed because of that zero byte.
    seed("packet_assembler", "reset", QByteArray("\x04\x03\x01\x62\xFD\x00\x04\x01\x01\x7F\x22", 11));

    // The first byte picks the identifier (its place in the target's list).
    seed("uds_answer", "times", QByteArray(1, 0) + QByteArray("\x62\xFD\x8D", 3) + QByteArray(30, '\x00'));
    // Place 2 is did::power. In UDS, 0x62 is the positive answer to the read request 0x22; the two
    // identifier bytes and then the data follow it.
    seed("uds_answer", "power", QByteArray(1, 2) + QByteArray("\x62\xFD\x01\x00\x8A\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80", 17));
    // Place 7 is did::driver1Name. The data is two names, each padded with spaces to 16
    // characters.
    seed("uds_answer", "name", QByteArray(1, 7) + QByteArray("\x62\xF9\x31", 3) + "PETROV          IVAN            ");
    // The plate is a literal of its own because a hex escape swallows all hex digits after it:
    // written together, \x01 would run on into "CA1234AB".
    seed("uds_answer", "plate", QByteArray(1, 11) + QByteArray("\x62\xF9\x7E\x01", 4) + "CA1234AB    ");
    // 0x7F is a UDS refusal, followed by the refused service 0x22 and the reason 0x31, request out
    // of range. The leading 3 picks did::odometer.
    seed("uds_answer", "refused", QByteArray("\x03\x7F\x22\x31", 4));
    // Reason 0x78 means that the real answer is still to come, so this seed takes the target's
    // early return.
    seed("uds_answer", "pending", QByteArray("\x04\x7F\x22\x78", 4));
    const QByteArray gnss = "$GNAMC,123519.00,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A\r\n"
                            "$GNASA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n";
    // The same text serves two targets: here behind the answer's three leading bytes, and bare for
    // gnss_text, which parses the record alone.
    seed("uds_answer", "gnss", QByteArray(1, 4) + QByteArray("\x62\xFE\x28", 3) + gnss);
    seed("gnss_text", "fix", gnss);
    // Has V where the other record has A, and leaves time and position empty.
    seed("gnss_text", "no-fix", "$GNAMC,,V,,,,,,,,,N*53\r\n");

    // The first byte picks the record: task, stop, message, vehicle, assignment, parking, price, occupancy.
    seed("server_records", "task", QByteArray(1, 0) + R"({"id": 5, "number": "T-5", "title": "Курс", "status": "new",
        "planned_start_at": "2025-03-12T06:30:00Z", "vehicle_plate": "CA1234AB",
        "stops": [{"id": 41, "position": 2, "type": "unloading", "name": "Склад", "lat": 43.8356, "lng": "25.9657",
                   "arrival_radius_m": 150, "window_from": "2025-03-12T08:00:00Z", "status": "arrived",
                   "requirements": [{"document_type": "cmr", "required": true}],
                   "attachments": [{"id": 7, "document_type": "cmr", "original_name": "cmr.jpg"}]}]})");
    // The record sits in an array, which takes the target through its element by element path.
    seed("server_records", "message", QByteArray("\x02") + R"([{"id": 3, "body": "Здравей", "sender_name": "Диспечер",
        "from_driver": false, "audience": "driver", "read_at": null, "created_at": "2025-03-12T08:30:00.000Z"}])");
    // The fractional weight, the nested records and the null give the reader more than plain whole
    // numbers and text.
    seed("server_records", "vehicle", QByteArray("\x03") + R"({"id": 7, "plate": "CA1234AB", "type": "tractor",
        "current_assignment": {"driver": {"name": "Иван"}}, "max_weight_kg": 40000.9, "axles": 3,
        "coupled_trailer": {"id": 9, "plate": "CA5678XX", "type": "semitrailer"}, "coupled_to": null})");
    seed("server_records", "assignment", QByteArray("\x04") + R"({"vehicle": {"id": 1, "plate": "CA1", "type": "truck"},
        "trailer": {"id": 2, "plate": "CA2", "type": "trailer"}})");
    seed("server_records", "parking", QByteArray("\x05") + R"({"id": 1234, "parking_id": 77.9, "name": "Паркинг",
        "kind": "rest_area", "lat": 42.5, "lng": 23.7, "amenities": ["wifi", "toilets"], "fee": true,
        "price": {"amount": 15, "currency": "BGN", "per": "day"}, "capacity": 40, "distance_m": 1500,
        "occupancy": {"status": "free", "free": 12, "at": "2025-01-01T00:00:00Z"}, "data_by": ["operator"]})");

    // Two bytes of status, then the body.
    seed("server_answer", "ok", QByteArray("\x00\xC8", 2) + R"({"id": 7, "name": "Иван"})");
    // 0x0191 is 401. It is below 600, so the target's modulo leaves it as it is.
    seed("server_answer", "refused", QByteArray("\x01\x91", 2) + R"({"message": "bad pin"})");
    // 0x00CC is 204, an answer with no body at all.
    seed("server_answer", "empty", QByteArray("\x00\xCC", 2));
    // Holds both tokens for decodeTokenAnswer, which the target runs on the same answer after
    // decodeAnswer.
    seed("server_answer", "tokens", QByteArray("\x00\xC8", 2) + R"({"access_token": "a", "refresh_token": "r"})");

    // Two bytes of width, one of the selected stretch (+1), then the month of the activity report.
    const QByteArray activityMonth = R"({"tz": "Europe/Sofia", "month": "2025-03", "days": [{"date": "2025-03-12",
        "length_min": 1440, "complete": true, "ticks": [{"min": 0, "label": "00"}, {"min": 720, "label": "12"}],
        "segments": [{"kind": "rest", "start_min": 0, "end_min": 420, "vehicle": {"label": "CB 1234 AB"}},
                     {"kind": "driving", "start_min": 420, "end_min": 700, "manual": true, "vehicle": {"label": "CB 1234 AB"}},
                     {"kind": "none", "start_min": 700, "end_min": 1440}],
        "places": [{"at_min": 430, "time": "07:10", "label": "BG"}],
        "incidents": [{"kind": "fault", "start_min": 600, "from": "10:00", "label": "power"}]}]})";
    // 0x03E8 is a width of 1000. The third byte is one more than the selected place, so 2 selects
    // place 1, the driving segment.
    seed("activity_day_bar", "day", QByteArray("\x03\xE8\x02", 3) + activityMonth);
    // A third byte of 0 stands for -1, no selection. The segment spans 2,000,000,000 minutes,
    // which still fits a signed 32-bit integer (at most 2,147,483,647), but multiplying it by the
    // width of 1000 does not.
    seed("activity_day_bar", "extreme", QByteArray("\x03\xE8\x00", 3) + R"({"days": [{"length_min": 1000000000,
        "segments": [{"kind": "work", "start_min": -1000000000, "end_min": 1000000000, "manual": true}],
        "ticks": [{"min": 999999999, "label": "x"}]}]})");

    // The figures agree with each other: the rest of 33 hours is 1980 minutes, and 720 owed less
    // 585 paid leaves 135 in the record, the summary and the month. The id "a" ties the day marks
    // and the month to the compensation.
    seed("compensations_view", "calendar", R"({"tz": "UTC", "as_of": "2025-03-20T10:00",
        "period": {"from": "2025-01-01"}, "summary": {"left_min": 135, "overdue": 1, "next_due_by": "2025-04-01T00:00"},
        "compensations": [{"id": "a", "rest_start": "2025-03-01T08:00", "rest_end": "2025-03-02T17:00", "rest_min": 1980,
                           "owed_min": 720, "paid_min": 585, "left_min": 135, "due_by": "2025-03-23T08:00",
                           "status": "overdue", "closest": {"start": "2025-03-08T08:00", "minutes": 2700, "room_min": 60}}],
        "days": [{"date": "2025-03-01", "marks": [{"kind": "reduced", "id": "a"}]},
                 {"date": "2025-03-23", "marks": [{"kind": "missed", "id": "a"}]}],
        "months": [{"month": "2025-03", "ids": ["a"], "count": 1, "owed_min": 720, "paid_min": 585, "left_min": 135}]})");
    return 0;
}
