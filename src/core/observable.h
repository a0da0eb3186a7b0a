#pragma once

#include <QObject>

namespace corvane {

// A long-lived service: it keeps its state in plain fields and announces every change with one signal.
class Observable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();

protected:
    void notifyChanged() { emit changed(); }
};

} // namespace corvane
