#pragma once

#include "i18n/tr.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <any>
#include <exception>
#include <functional>
#include <optional>

namespace corvane {
class Session;
}

// What the vehicle pages share: the linked tachograph's name, values handed to a page that QML
// cannot carry, pages that report when they close, and the texts of failed calls.
namespace corvane::ui::vehicles {

// The app's translation of a text (inside a QObject an unqualified tr is Qt's own).
QString say(const char *text, const i18n::Args &args = {});

// The trimmed name of the tachograph linked right now, or nothing.
using TachoNameSource = std::function<std::optional<QString>()>;
// The app's tachograph service by default; tests and tools set their own (an empty function
// returns to the default).
void setTachoNameSource(TachoNameSource source);
std::optional<QString> linkedTachoName();
// Calls `onChange` (in `context`) whenever the app's tachograph service changes.
void followTacho(QObject *context, std::function<void()> onChange);

// Values kept for a page until it takes them, by a number QML can carry.
int stash(std::any value);
std::any unstash(int key);

// The page file of the vehicles module.
QUrl pageUrl(const char *file);
// Pushes a page and runs `closed` (in `context`) once it has left the page stack.
int pushPage(const QUrl &page, const QVariantMap &properties, QObject *context, std::function<void()> closed);

// A failed call as the driver reads it: the server's message, else the failure's own text.
QString failureText(std::exception_ptr error);

// A plate as it is sent: trimmed, in capitals, without blanks.
QString normalPlate(const QString &typed);

// The app's session, for pages made from QML.
Session *appSession();

} // namespace corvane::ui::vehicles
