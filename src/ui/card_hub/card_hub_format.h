#pragma once

#include "tacho/card_analysis.h"
#include "tacho/comp_calendar.h"
#include "tacho/infringement_report.h"
#include "tacho/report_cache.h"
#include "tacho/tacho_files.h"
#include "tacho/travel_report.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

// The display values of the card hub: its date forms, the four report tiles, the week card, the
// file list and the texts of a failed download. Plain functions of the stores' values.
namespace corvane::ui::cardhub {

namespace tacho = corvane::tacho;

// A figure's colour: "" = the theme's default, "error" = the theme's error colour, else "#aarrggbb".
inline const QString kError = QStringLiteral("error");
QString fixed(QRgb argb);

// "05.03.2025" of the time in the app's local zone.
QString d(const QDateTime &time);
// "05.03.2025 14:07" in the local zone; "—" for none.
QString dt(const std::optional<QDateTime> &time);
// Grouped whole kilometres with a leading "-" for negatives: "12 345 км".
QString km(qint64 km);

// What a failed card download tells the driver.
QString downloadError(std::exception_ptr failure);

struct Tile {
    QString id; // "activities", "infringements", "compensations", "travel"
    QString icon;
    QString title;
    QString value;
    QString note;
    QString color;
    QVariantMap toMap() const;
};

// A figure of the analysis that could not be read is none (the failure is logged). The figures of
// "this week" read the analysis in the UTC week of `now` (UTC): an analysis of an earlier week knows
// nothing of this one, and of the two weeks only the week before can be its own. An analysis that
// names neither its week nor its time counts as this week's.
Tile activitiesTile(const std::optional<tacho::CardAnalysis> &analysis, const QDateTime &now);
Tile infringementsTile(const std::optional<tacho::InfringementReport> &report);
Tile compensationsTile(const std::optional<tacho::Kept<tacho::CompCalendar>> &calendar);
Tile travelTile(const std::optional<tacho::TravelReport> &report);

struct WeekRow {
    QString icon;
    QString label;
    QString value;
    QString color;
    QVariantMap toMap() const;
};
// The rows of this week's card; a row whose figure cannot be read is left out.
QList<WeekRow> weekRows(const tacho::CardAnalysis &analysis, const QDateTime &now);

struct FileRow {
    QString title;
    QString subtitle;
    bool sent = false;
    QVariantMap toMap() const;
};
struct FilesCard {
    QString title;
    QString subtitle; // empty when every file is sent
    bool allSent = true;
    QList<FileRow> rows;
};
FilesCard filesCard(const QList<tacho::TachoFile> &files);
// The card's heading alone (no rows), from the number of files and of those not sent.
FilesCard filesHeading(qsizetype count, qsizetype unsent);
FileRow fileRow(const tacho::TachoFile &file);

// The left part of the header card.
struct Header {
    QString title;
    QString subtitle;
    QString due;     // "" when the analysis names no next download
    bool dueLate = false;
    QString expiry;  // "" when it names no card expiry
    bool expirySoon = false;
};
// `now` is UTC; days to the expiry count by the calendar in the local zone.
Header header(const std::optional<tacho::CardAnalysis> &analysis, const std::optional<QString> &holder,
              const QList<tacho::TachoFile> &files, const QDateTime &now);

} // namespace corvane::ui::cardhub
