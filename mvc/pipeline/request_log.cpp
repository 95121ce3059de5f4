/*
 * Builds and writes each request's log line, taking the client address from proxy headers when the
 * settings say the service runs behind a proxy.
 */
#include "mvc/pipeline/request_log.hpp"

#include <ctime>
#include <string_view>

#include <fmt/format.h>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

// Formats the time in ISO 8601 form with microseconds and a Z suffix; the microseconds are the
// sub-second remainder of the epoch count.
std::string UtcTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    // gmtime_r fills a caller-owned tm, so concurrent requests do not share a buffer.
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, micros);
}

}  // namespace

std::string ClientAddress(const Context& cx) {
    // Proxy headers are read only with behind_proxy set; otherwise the peer's address is always
    // used.
    if (cx.app.env.settings.behind_proxy) {
        const std::string_view forwarded = cx.request.headers.Value("X-Forwarded-For");
        if (!forwarded.empty()) return std::string(ascii::TrimBlanks(forwarded.substr(0, forwarded.find(','))));
        const std::string_view real_ip = ascii::TrimBlanks(cx.request.headers.Value("X-Real-Ip"));
        if (!real_ip.empty()) return std::string(real_ip);
    }
    return cx.request.remote_address;
}

void LogRequest(const Context& cx, std::chrono::steady_clock::time_point start) {
    // With the request log off, nothing of the line is worked out.
    if (!log::Request().should_log(spdlog::level::info)) return;
    // Measured on the steady clock, so a wall-clock change during the request does not distort the
    // duration.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The wall-clock start is derived from the same instant the duration is measured from.
    const auto started_at =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed);
    log::Request().info("Request Stats ip={} path={} method={} start={} status={} duration_seconds={:.6f}",
                        ClientAddress(cx), cx.request.path, cx.request.method, UtcTime(started_at),
                        cx.response.status, std::chrono::duration<double>(elapsed).count());
}

}  // namespace mvc
