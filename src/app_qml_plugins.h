// The app's QML modules, linked statically: include once, in the translation unit of a program's
// main, in every program that starts the whole app (the app itself, the demo launcher and the
// screens tool).
#pragma once

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TravelPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_VehiclesPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TasksPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoSectionPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardReportsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardHubPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_NavigationPlugin)
