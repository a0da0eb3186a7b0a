#pragma once

#include <QColor>

// The dashboard's state colours: enough time or done, getting short, critical, a rest in
// progress, and nothing to say.
namespace corvane::ui::dashboard {

inline const QColor kGreen = QColor::fromRgba(0xFF66BB6A);
inline const QColor kOrange = QColor::fromRgba(0xFFFFA726);
inline const QColor kRed = QColor::fromRgba(0xFFEF5350);
inline const QColor kBlue = QColor::fromRgba(0xFF42A5F5);
inline const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);

} // namespace corvane::ui::dashboard
