#pragma once

#include "core/completer.h"
#include "core/json.h"

#include <QCoroTask>

#include <functional>
#include <stdexcept>
#include <vector>

namespace corvane::nav::navtest {

// A fetch function that records its requests and is answered by the test.
struct FakeFetch {
    FakeFetch() = default;
    FakeFetch(const FakeFetch &) = delete;
    FakeFetch &operator=(const FakeFetch &) = delete;
    // A fetch still waiting when the test's server goes fails as a lost connection, so that nothing
    // is left waiting for good.
    ~FakeFetch()
    {
        for (auto &answer : answers)
            answer.fail(std::make_exception_ptr(std::runtime_error("the server is gone")));
    }

    std::vector<Json> requests;
    std::vector<Completer<Json>> answers;

    std::function<QCoro::Task<Json>(Json)> fetch()
    {
        return [this](Json points) -> QCoro::Task<Json> {
            requests.push_back(points);
            answers.emplace_back();
            Completer<Json> answer = answers.back();
            co_return co_await answer;
        };
    }
    void answer(const Json &json) { answers.back().complete(json); }
    void answer(const char *json) { answer(Json::parse(json)); }
    void fail() { answers.back().fail(std::make_exception_ptr(std::runtime_error("no connection"))); }
};

} // namespace corvane::nav::navtest
