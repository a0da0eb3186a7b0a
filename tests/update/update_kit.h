#pragma once

#include "api_fixture.h"
#include "core/completer.h"
#include "fake_server.h"
#include "test_support.h"
#include "update/app_updater.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane::test {

// A check that the test lets run while it drives the clock: true once it has ended.
inline QCoro::Task<bool> ended(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

// Records every dialog the updater asks for; each stays open until the test closes it.
class RecordingPresenter final : public ReleasePresenter {
public:
    struct Shown {
        AppRelease release;
        bool forced = false;
        std::function<void()> onLater;
        Completer<void> closed;
    };

    bool rootReady() const override
    {
        ++polls;
        return ready;
    }
    QCoro::Task<void> present(AppRelease release, bool forced, std::function<void()> onLater) override
    {
        auto shown = std::make_shared<Shown>(Shown{std::move(release), forced, std::move(onLater), {}});
        dialogs.push_back(shown);
        co_await shown->closed;
    }

    // Closes the newest dialog, with "По-късно" when `later`.
    void close(bool later = false)
    {
        ASSERT_FALSE(dialogs.empty());
        auto shown = dialogs.back();
        if (later)
            shown->onLater();
        shown->closed.complete();
    }

    bool ready = true;
    mutable int polls = 0;
    std::vector<std::shared_ptr<Shown>> dialogs;
};

// An updater of installed build 57 against the fake server, on the fake clock.
class UpdaterFixture : public ::testing::Test {
protected:
    static Json release(std::int64_t build, Json extra = Json::object())
    {
        Json r{{"version", "1.8." + std::to_string(build)}, {"build", build}, {"url", "https://example.com/get"}};
        for (auto &[key, value] : extra.items())
            r[key] = value;
        return r;
    }

    void feedAnswers(fakes::Reply reply) { server.on("GET", "/v1/app/latest", std::move(reply)); }

    std::unique_ptr<AppUpdater> makeUpdater()
    {
        return std::make_unique<AppUpdater>(sandbox.clock, [this] { return server.url(); }, presenter,
                                            QStringLiteral("57"));
    }

    Sandbox sandbox;
    fakes::FakeServer server{sandbox.clock};
    RecordingPresenter presenter;
    std::unique_ptr<AppUpdater> updater = makeUpdater();
};

} // namespace corvane::test
