#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "mvc/app_state.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/context.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/results/result.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr int kStatus = 500;
constexpr std::string_view kTitle = "Runtime Panic";
constexpr std::string_view kUnknownFault = "a fault of unknown kind was raised";

// The one place where a fault becomes an answer. Call it only inside a catch block: it rethrows
// the exception being handled to learn its kind.
ErrorInfo TranslateFault() {
    ErrorInfo error;
    error.status = kStatus;
    error.title = kTitle;
    try {
        throw;
    } catch (const std::exception& e) {
        error.description = e.what();
    } catch (...) {
        error.description = std::string(kUnknownFault);
    }
    return error;
}

// A stage may have begun its own answer before the fault; only the error page may go out now.
// Headers added earlier (the security headers among them) stay.
void DropPartialAnswer(http::Response& response) {
    response.status = kStatus;
    response.body.clear();
    for (std::string_view name : {"Content-Type", "Content-Length", "Content-Encoding"}) response.headers.Remove(name);
}

}  // namespace

void FaultRecoveryStage::Run(Context& cx, Chain rest) const {
    try {
        rest(cx);
    } catch (...) {
        ErrorInfo error = TranslateFault();
        log::Framework().error("{} {} {}: {}", error.title, cx.request.method, cx.request.path, error.description);
        if (cx.app.env && cx.app.env->settings.dev_mode) {
            std::cout << error.title << " " << cx.request.method << " " << cx.request.path << ": "
                      << error.description << std::endl;
        }
        DropPartialAnswer(cx.response);
        cx.result = ErrorResult{std::move(error)};
    }
}

}  // namespace mvc
