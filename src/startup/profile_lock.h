#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace corvane {

// One app process per profile: the lock file "corvane.lock" in the profile's folder, held from
// start-up until the process ends. A lock left by a process that is gone is taken over.
class ProfileLock {
public:
    static inline const QString kFileName = QStringLiteral("corvane.lock");

    // The lock of `folder` (created when missing); none while another running process holds it.
    static std::unique_ptr<ProfileLock> take(const QString &folder);

    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

private:
    explicit ProfileLock(const QString &path);
    QLockFile m_file;
};

// What a second start on a profile in use tells before it ends.
QString alreadyRunningText();

} // namespace corvane
