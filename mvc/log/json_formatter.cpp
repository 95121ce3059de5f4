/*
 * Formats one spdlog message as a single-line JSON object holding a UTC timestamp to the
 * microsecond, the level, the logger name and the payload, followed by a newline. The logger name
 * and payload go through AppendEscaped. The level name and timestamp are written without escaping.
 */
#include "mvc/log/json_formatter.hpp"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

namespace mvc::log {
namespace {

void AppendEscaped(spdlog::memory_buf_t& dest, fmt::string_view text) {
    for (char c : text) {
        switch (c) {
            case '"': dest.append(std::string_view("\\\"")); break;
            case '\\': dest.append(std::string_view("\\\\")); break;
            case '\n': dest.append(std::string_view("\\n")); break;
            case '\r': dest.append(std::string_view("\\r")); break;
            case '\t': dest.append(std::string_view("\\t")); break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    fmt::format_to(std::back_inserter(dest), "\\u{:04x}", static_cast<unsigned>(c));
                } else {
                    dest.push_back(c);
                }
        }
    }
}

}  // namespace

void JsonFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    const auto time = std::chrono::system_clock::to_time_t(msg.time);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            msg.time.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    // Uses gmtime_r, the reentrant POSIX form, so concurrent formatting never shares gmtime's
    // static result.
    gmtime_r(&time, &utc);
    fmt::format_to(std::back_inserter(dest), "{{\"time\":\"{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z\",\"level\":\"",
                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, micros);
    const auto level = spdlog::level::to_string_view(msg.level);
    dest.append(level.data(), level.data() + level.size());
    dest.append(std::string_view("\",\"logger\":\""));
    AppendEscaped(dest, msg.logger_name);
    dest.append(std::string_view("\",\"msg\":\""));
    AppendEscaped(dest, msg.payload);
    dest.append(std::string_view("\"}\n"));
}

std::unique_ptr<spdlog::formatter> JsonFormatter::clone() const {
    // The formatter has no state, so a fresh instance serves as the copy.
    return std::make_unique<JsonFormatter>();
}

}  // namespace mvc::log
