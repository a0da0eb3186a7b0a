#pragma once

#include <QQmlApplicationEngine>
#include <QString>

// The dashboard parts page: the building blocks, the extracting view and the remaining-time hero
// in each state, read by real tachograph services from the demo's simulated tachographs on fake
// time. With a non-empty `grabDir` it writes the pictures there (Bulgarian and English, dark and
// OLED) and quits. Returns the process exit code.
int runDashboardPage(QQmlApplicationEngine &engine, const QString &grabDir);
