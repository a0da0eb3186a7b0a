// Tachograph services for pictures: each one reads its own central, with its own preferences (a
// device already chosen, or none), started at once on the app's clock.
#pragma once

#include "core/clock.h"
#include "fake_app_lifecycle.h"
#include "platform/ble_central.h"
#include "platform/preferences.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::screens {

class TachoRig {
public:
    TachoRig() : m_files(Clock::instance()) {}

    // A service named `name` over `central`, its preferences first given by `prepare`.
    tacho::TachoService &add(const QString &name, BleCentral &central, const std::function<void(Preferences &)> &prepare)
    {
        auto prefs = std::make_unique<Preferences>(QDir(m_dir.path()).filePath(name + QStringLiteral(".ini")));
        if (prepare)
            prepare(*prefs);
        auto service = std::make_unique<tacho::TachoService>(central, Clock::instance(), *prefs, m_lifecycle, m_files);
        m_starts.push_back(service->start());
        m_prefs.push_back(std::move(prefs));
        m_services.emplace_back(name, std::move(service));
        return *m_services.back().second;
    }
    // The same with `device` (id, name) chosen before, or none.
    tacho::TachoService &add(const QString &name, BleCentral &central,
                             const std::optional<std::pair<QString, QString>> &device)
    {
        return add(name, central, [&](Preferences &prefs) {
            if (device) {
                prefs.setString(tacho::TachoService::kDeviceIdKey, device->first);
                prefs.setString(tacho::TachoService::kDeviceNameKey, device->second);
            }
        });
    }

    tacho::TachoService *service(const QString &name) const
    {
        for (const auto &[n, s] : m_services)
            if (n == name)
                return s.get();
        return nullptr;
    }
    const std::vector<std::pair<QString, std::unique_ptr<tacho::TachoService>>> &services() const { return m_services; }

private:
    QTemporaryDir m_dir;
    fakes::FakeAppLifecycle m_lifecycle;
    tacho::TachoFiles m_files;
    std::vector<std::unique_ptr<Preferences>> m_prefs;
    std::vector<std::pair<QString, std::unique_ptr<tacho::TachoService>>> m_services;
    std::vector<QCoro::Task<void>> m_starts;
};

} // namespace corvane::screens
