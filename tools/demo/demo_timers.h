#pragma once

#include <QObject>
#include <QTimer>

namespace corvane::demo {

class DemoCompany;

// The demo company's life while the app runs: a dispatcher message about every minute, a new task
// after a few minutes and, once, a request for live positions; a message and a task soon after the
// first sign-in.
class DemoTimers : public QObject {
    Q_OBJECT
public:
    explicit DemoTimers(DemoCompany &company, QObject *parent = nullptr);

private:
    DemoCompany &m_company;
    QTimer m_messages;
    int m_said = 0;
    bool m_greeted = false;
};

} // namespace corvane::demo
