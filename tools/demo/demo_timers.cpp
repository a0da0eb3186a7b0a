/*
 * Runs the demo company's events on Qt timers: a repeating one sends dispatcher lines in turn, and
 * single shots ask for live tracking and assign a task. These start in the constructor, signed in
 * or not; the first sign-in adds a greeting and another task.
 */
#include "demo_timers.h"

#include "demo_company.h"

#include <QStringList>

namespace corvane::demo {

DemoTimers::DemoTimers(DemoCompany &company, QObject *parent)
    : QObject(parent)
    , m_company(company)
{
    // Static, so the timer's lambda can still use it after the constructor has returned.
    static const QStringList lines{
        QStringLiteral("Как върви пътят?"),
        QStringLiteral("Клиентът в Пловдив пита кога пристигаш."),
        QStringLiteral("Не забравяй да снимаш ЧМР-а."),
        QStringLiteral("Паркингът при Бургас е почти пълен, спри по-рано."),
    };
    m_messages.setInterval(60'000);
    connect(&m_messages, &QTimer::timeout, this, [this] {
        // With four lines, the fifth message (m_said is 4) starts again at the first.
        m_company.dispatcherSays(lines.at(m_said++ % lines.size()));
    });
    m_messages.start();
    QTimer::singleShot(90'000, this, [this] { m_company.askLiveTracking(); });
    // Soon after the first sign-in the dispatcher writes and sends a new task, so the home
    // shell's pop-ups show early.
    connect(&m_company, &DemoCompany::signedIn, this, [this] {
        if (m_greeted)
            return;
        m_greeted = true;
        QTimer::singleShot(15'000, this, [this] { m_company.dispatcherSays(QStringLiteral("Здравей! Имаш нова задача след малко.")); });
        QTimer::singleShot(30'000, this, [this] { m_company.assignNewTask(); });
    });
    QTimer::singleShot(180'000, this, [this] { m_company.assignNewTask(); });
}

} // namespace corvane::demo
