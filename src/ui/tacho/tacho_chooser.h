#pragma once

#include "tacho/tacho_service.h"
#include "ui/navigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

namespace corvane::ui::tacho {

using corvane::tacho::BleIssue;
using corvane::tacho::FoundTacho;
using corvane::tacho::TachoService;

// One row of the tachograph chooser, top to bottom.
struct ChooserRow {
    enum Kind { title, guide, hint, bleIssue, trouble, searching, nearby, pairedHeading, paired };
    Kind kind;
    QString text;     // title, hint, trouble text, device name or heading
    QString subtitle; // signal line of a nearby device, note under the paired heading
    FoundTacho found; // nearby and paired rows
};

// The chooser's rows from the service's state: nearby devices strongest first (no reading counts
// as -999 dBm), then the paired devices that are not nearby, by name. Ids are compared upper-cased
// on both sides, so one tachograph is never listed twice.
QList<ChooserRow> chooserRows(const QList<FoundTacho> &nearby, const QList<FoundTacho> &paired,
                              std::optional<BleIssue> bleIssue, const std::optional<QString> &troubleText,
                              bool embedded);

// The chooser for QML: the rows of the service, rebuilt on each of its changes, and the choice.
class ChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY changed)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit ChooserModel(QObject *parent = nullptr) : QObject(parent) {}

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool on);
    // Each row a map: kind (name of ChooserRow::Kind), text, subtitle, id.
    QVariantList rows() const;
    QList<ChooserRow> chooserRows() const;

    // "Моят е" on the device with that id (nearby or paired).
    Q_INVOKABLE void choose(const QString &id);
    Q_INVOKABLE void rescan();

signals:
    void changed();

private:
    QPointer<TachoService> m_service;
    QMetaObject::Connection m_listener;
    bool m_embedded = true;
};

// The page that changes the tachograph: after its first frame it makes the service forget the
// current device; the first time afterwards that a device is chosen and linking it closes its page
// once (popped when on top, else removed from under the pages above it); on its end it asks the
// service to keep the previous device, which takes the old one back when nothing was chosen.
class ChangePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY changed)
    Q_PROPERTY(int pageId READ pageId WRITE setPageId NOTIFY changed)
public:
    explicit ChangePageModel(QObject *parent = nullptr);
    ~ChangePageModel() override;

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    void setService(TachoService *service) { setServiceObject(service); }
    int pageId() const { return m_pageId; }
    void setPageId(int id);
    void setNavigator(Navigator *navigator) { m_navigator = navigator; }

    bool forgotten() const { return m_forgotten; }
    bool closed() const { return m_closed; }

    // The first frame was drawn: forget the current device (once).
    Q_INVOKABLE void firstFrame();
    // The page goes: stop listening, keep the previous device (once).
    Q_INVOKABLE void end();

    // Opens the change page for `service` on the app's navigator; gives the page's id.
    static int change(TachoService *service);

signals:
    void changed();

private:
    void onTacho();

    QPointer<TachoService> m_service;
    QPointer<Navigator> m_navigator;
    QMetaObject::Connection m_listener;
    int m_pageId = 0;
    bool m_started = false;
    bool m_forgotten = false;
    bool m_closed = false;
    bool m_ended = false;
};

} // namespace corvane::ui::tacho
