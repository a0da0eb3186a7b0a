#pragma once

#include <QString>

// The demo's one driver and one truck. The simulated tachograph and its driver card, the company's
// account, fleet, tasks and chat, and the card reports all take them from here, so that the demo
// tells of the same person and vehicle wherever it shows them.
namespace corvane::demo::crew {

// The driver as the company writes the name: the server speaks Bulgarian.
inline const QString kFirstName = QStringLiteral("Иван");
inline const QString kSurname = QStringLiteral("Петров");
QString driverName(); // "Иван Петров"
// The names as the driver card holds them: in Latin capitals, by the Bulgarian transliteration.
QString cardFirstNames();
QString cardSurname();
// `cyrillic` in Latin capitals ("Щерьо Жеков" → "SHTERYO ZHEKOV"); other characters stay as they are.
QString latinCapitals(const QString &cyrillic);
// The number of the driver card in the tachograph, whose reports the server keeps.
inline constexpr const char *kCardNumber = "BG00000123456700";

// The truck the driver has boarded, its tachograph and its coupled trailer; the fleet's van that the
// driver takes now and then.
inline constexpr const char *kTruckPlate = "CB 1234 AX";
inline constexpr const char *kTachographName = "DTCO 4.1 0012345";
inline constexpr const char *kTrailerPlate = "CB 9012 EE";
inline constexpr const char *kVanPlate = "CB 5678 KT";

// Today as the tachograph counts it at the demo's start, driving: minutes driven today and since the
// last break. The card's newest day, downloaded a moment ago, holds the same driving.
inline constexpr int kDrivenTodayMin = 350;
inline constexpr int kDrivenSinceBreakMin = 235;

} // namespace corvane::demo::crew
