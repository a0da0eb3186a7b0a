/*
 * Registers C++ classes as QML singletons from outside, through stateless structs. When an engine
 * first needs a singleton it calls the struct's create(), which hands over the process-wide object
 * marked as C++-owned. Instances given by reference go through shared(); the session and the
 * position service come as pointers that can be null, so their create() checks first.
 */
#pragma once

#include "api/session.h"
#include "location/position_service.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/screen_care.h"
#include "ui/root_view.h"
#include "ui/theme.h"
#include "ui/update_dialog_host.h"

#include <QQmlEngine>

// QML reaches the process-wide UI services through these shims; each returns the one instance
// that the entry routine uses, owned by C++.
namespace corvane::ui::qml {

// Without the mark the engine would treat an object from create() as its own and delete it on
// shutdown, while C++ still uses it. The mark must be set before the object is returned.
template<class T>
T *shared(T &instance)
{
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

struct ScreenCareShim {
    Q_GADGET
    QML_FOREIGN(corvane::ScreenCare)
    QML_NAMED_ELEMENT(ScreenCare)
    QML_SINGLETON
public:
    static corvane::ScreenCare *create(QQmlEngine *, QJSEngine *) { return shared(ScreenCare::instance()); }
};

struct NotifierShim {
    Q_GADGET
    QML_FOREIGN(corvane::Notifier)
    QML_NAMED_ELEMENT(Notifier)
    QML_SINGLETON
public:
    static corvane::Notifier *create(QQmlEngine *, QJSEngine *) { return shared(Notifier::instance()); }
};

struct ThemeShim {
    Q_GADGET
    QML_FOREIGN(corvane::ui::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static corvane::ui::Theme *create(QQmlEngine *, QJSEngine *) { return shared(Theme::instance()); }
};

struct NavigatorShim {
    Q_GADGET
    QML_FOREIGN(corvane::ui::Navigator)
    QML_NAMED_ELEMENT(Navigator)
    QML_SINGLETON
public:
    static corvane::ui::Navigator *create(QQmlEngine *, QJSEngine *) { return shared(Navigator::instance()); }
};

// The session and the position service exist once start-up has made them; a window loaded
// without start-up must not use them.
struct SessionShim {
    Q_GADGET
    QML_FOREIGN(corvane::Session)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
public:
    static corvane::Session *create(QQmlEngine *, QJSEngine *)
    {
        // Null before a session is set or after it is destroyed; QML then gets null, and the
        // ownership call is skipped.
        Session *session = RootView::appSession();
        if (session)
            QJSEngine::setObjectOwnership(session, QJSEngine::CppOwnership);
        return session;
    }
};

struct PositionServiceShim {
    Q_GADGET
    QML_FOREIGN(corvane::PositionService)
    QML_NAMED_ELEMENT(PositionService)
    QML_SINGLETON
public:
    static corvane::PositionService *create(QQmlEngine *, QJSEngine *)
    {
        PositionService *service = PositionService::instance();
        if (service)
            QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};

struct UpdateDialogHostShim {
    Q_GADGET
    QML_FOREIGN(corvane::ui::UpdateDialogHost)
    QML_NAMED_ELEMENT(UpdateDialogHost)
    QML_SINGLETON
public:
    static corvane::ui::UpdateDialogHost *create(QQmlEngine *, QJSEngine *) { return shared(UpdateDialogHost::instance()); }
};

// Anonymous: QML can use objects of this type that C++ hands it, but has no name to create one by.
struct PopupRequestShim {
    Q_GADGET
    QML_FOREIGN(corvane::PopupRequest)
    QML_ANONYMOUS
};

} // namespace corvane::ui::qml
