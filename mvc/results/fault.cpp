/*
 * Turns the exception being handled into a 500 error result. It rethrows the exception to read its
 * message, logs it with the request's method and path, and in dev mode also prints it to standard
 * output.
 */
#include "mvc/results/fault.hpp"

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr std::string_view kTitle = "Runtime Panic";
constexpr std::string_view kUnknownFault = "a fault of unknown kind was raised";

// The bare `throw;` rethrows the exception in flight, so this must run inside a catch handler;
// with no active exception, std::terminate is called.
std::string FaultText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return std::string(kUnknownFault);
    }
}

}  // namespace

ErrorResult FaultResult(const Context& cx) {
    ErrorInfo error;
    error.status = 500;
    error.title = kTitle;
    error.description = FaultText();
    log::Framework().error("{} {} {}: {}", error.title, cx.request.method, cx.request.path, error.description);
    // This console copy is printed in addition to the log entry, and only in dev mode.
    if (cx.app.env.settings.dev_mode) {
        std::cout << error.title << " " << cx.request.method << " " << cx.request.path << ": " << error.description
                  << std::endl;
    }
    return ErrorResult{std::move(error)};
}

}  // namespace mvc
