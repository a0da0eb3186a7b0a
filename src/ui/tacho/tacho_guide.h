#pragma once

#include "tacho/tacho_service.h"
#include "ui/tacho/tacho_chooser.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace corvane::ui::tacho {

// The keys of the simulated tachograph, in the order they are drawn.
enum class GuideKey { back, up, down, ok };

// One step of the pairing guide.
struct GuideStep {
    QString title;
    QString text;
    QStringList lines;             // the display
    std::optional<GuideKey> key;   // none: the step only waits
    int presses = 1;
};

// The six steps, built anew on each use (the texts follow the language).
QList<GuideStep> guideSteps();
// The example pairing code shown on the display and on the phone.
QString exampleCode();
// The key's name in the hint.
QString keyName(GuideKey key);

// The state of the pairing guide: the page (0..5 steps, 6 the done page), the arrow presses made on
// the shown step, and whether the guide started a device change itself (then closing it keeps the
// previous device). Follows the service; QML reads the step views and rebuilds on changed().
class GuideModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int presses READ presses NOTIFY changed)
    Q_PROPERTY(bool changing READ changing NOTIFY changed)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QVariantList nearbyRows READ nearbyRows NOTIFY changed)
    Q_PROPERTY(QVariantMap done READ done NOTIFY changed)
public:
    static constexpr int donePage = 6;

    explicit GuideModel(QObject *parent = nullptr) : QObject(parent) {}
    ~GuideModel() override;

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    void setService(TachoService *service) { setServiceObject(service); }

    int page() const { return m_page; }
    int presses() const { return m_presses; }
    bool changing() const { return m_changing; }
    int stepCount() const { return 6; }

    // Step i as shown: number, title, text, lines (display), key (pulsing key name or ""), hint,
    // phoneCode (the code step).
    Q_INVOKABLE QVariantMap step(int i) const;
    QStringList displayLines(int i) const;
    std::optional<GuideKey> pulseKey(int i) const;
    QString hint(int i) const;

    // A tap on a simulated key of step i ("back", "up", "down", "ok").
    Q_INVOKABLE void tapKey(int i, const QString &key);
    void tap(int i, GuideKey key);
    // Page i; clears the presses. A swipe reports the page it landed on the same way.
    Q_INVOKABLE void go(int i);
    // Bluetooth on when it is off, then a new scan (no device chosen) or a device change.
    Q_INVOKABLE void search();
    QCoro::Task<void> searchNow();
    // "Моят е" in the nearby list: choose the device and go to the code step.
    Q_INVOKABLE void choose(const QString &id);
    Q_INVOKABLE void rescan();
    Q_INVOKABLE void retry();
    // The trouble row's button: a new scan while choosing, else a new link attempt.
    Q_INVOKABLE void troubleRetry();
    // "Избери тахографа пак" on the done page: step 5 and a search.
    Q_INVOKABLE void chooseAgain();
    // The guide closes: keeps the previous device when the guide started a change (once).
    Q_INVOKABLE void close();

    // The rows of the nearby list, each a map: kind ("bleIssue", "search", "searching", "trouble",
    // "device", "note"), text, subtitle, id.
    QVariantList nearbyRows() const;
    // The done page: connected (bool), title, text, trouble.
    QVariantMap done() const;

    static int open(TachoService *service);

signals:
    void changed();

private:
    QPointer<TachoService> m_service;
    QMetaObject::Connection m_listener;
    int m_page = 0;
    int m_presses = 0;
    bool m_changing = false;
    bool m_closed = false;
};

} // namespace corvane::ui::tacho
