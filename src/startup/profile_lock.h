#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace corvane {

// One app process per profile: the lock file "corvane.lock" in the profile's folder, held from
// start-up until the process ends. A lock left by a process that is gone is taken over, and so is
// one left empty by a start killed while taking it, once it is a few seconds old.
class ProfileLock {
public:
    static inline const QString kFileName = QStringLiteral("corvane.lock");

    // Why take() gave no lock.
    struct Refusal {
        // Another running process holds the lock: the profile is in use.
        bool inUse = false;
        // What the driver is told: alreadyRunningText(), or the folder and what is wrong with it.
        QString text;
    };

    // The lock of `folder` (created when missing); none while another running process holds it or
    // when the lock cannot be written there (a full or read-only disk, no permission). `refusal`
    // tells which.
    static std::unique_ptr<ProfileLock> take(const QString &folder, Refusal *refusal = nullptr);

    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

private:
    explicit ProfileLock(const QString &path);
    QLockFile m_file;
};

// What a second start on a profile in use tells before it ends.
QString alreadyRunningText();

// What a start tells when it cannot write to the profile folder `folder` for `reason`.
QString profileNotWritableText(const QString &folder, const QString &reason);

} // namespace corvane
