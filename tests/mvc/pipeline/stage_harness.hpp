#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/message.hpp"
#include "mvc/pipeline/stage.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::test {

/// An application whose settings a test sets by hand; no configuration file is read.
struct TestApp {
    startup::Environment env;
    AppState app{env};

    TestApp() {
        env.settings.cookie_prefix = "QUIZ";
        env.settings.locale_cookie = "QUIZ_LANG";
        app.session_secret = "test-secret";
    }
    TestApp(const TestApp&) = delete;
    TestApp& operator=(const TestApp&) = delete;

    config::Settings& Settings() { return env.settings; }
};

/// Stands for whatever follows the stage under test: runs `step`, then the rest of the chain.
class StepStage final : public Stage {
public:
    explicit StepStage(std::function<void(Context&)> step) : step_(std::move(step)) {}
    void Run(Context& cx, Chain rest) const override {
        if (step_) step_(cx);
        rest(cx);
    }

private:
    std::function<void(Context&)> step_;
};

/// A GET request for `target` carrying `headers`.
inline http::Request MakeRequest(std::string_view target,
                                 std::initializer_list<std::pair<std::string, std::string>> headers = {}) {
    http::Request request;
    request.method = "GET";
    request.target = std::string(target);
    http::SplitTarget(target, request);
    request.remote_address = "127.0.0.1";
    for (const auto& [name, value] : headers) request.headers.Add(name, value);
    return request;
}

/// Runs `stage`, then `after` (when given), over `cx`.
inline void RunStage(Context& cx, const Stage& stage, std::function<void(Context&)> after = {}) {
    const StepStage step(std::move(after));
    const Stage* const stages[] = {&stage, &step};
    Chain{stages}(cx);
}

/// Every "Set-Cookie" value of `response`, in order.
inline std::vector<std::string> SetCookies(const http::Response& response) {
    std::vector<std::string> values;
    for (std::string_view value : response.headers.All("Set-Cookie")) values.emplace_back(value);
    return values;
}

/// The "Set-Cookie" value that sets cookie `name`, or nullopt.
inline std::optional<std::string> SetCookieFor(const http::Response& response, std::string_view name) {
    const std::string start = std::string(name) + "=";
    for (std::string_view value : response.headers.All("Set-Cookie")) {
        if (value.substr(0, start.size()) == start) return std::string(value);
    }
    return std::nullopt;
}

/// The cookie value inside a "Set-Cookie" value: the text between "name=" and the first ";".
inline std::string CookieValueOf(std::string_view set_cookie) {
    const auto equals = set_cookie.find('=');
    const auto semicolon = set_cookie.find(';');
    return std::string(set_cookie.substr(equals + 1, semicolon - equals - 1));
}

/// Collects the messages of one logger (message text only) while it lives.
class LogCapture {
public:
    explicit LogCapture(spdlog::logger& logger)
        : logger_(logger), level_(logger.level()),
          sink_(std::make_shared<spdlog::sinks::ostream_sink_st>(stream_)) {
        sink_->set_pattern("%l %v");
        logger_.sinks().push_back(sink_);
        logger_.set_level(spdlog::level::trace);
    }
    ~LogCapture() {
        std::erase(logger_.sinks(), sink_);
        logger_.set_level(level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const { return stream_.str(); }

private:
    spdlog::logger& logger_;
    spdlog::level::level_enum level_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_st> sink_;
};

}  // namespace mvc::test
