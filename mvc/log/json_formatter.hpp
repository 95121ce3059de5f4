#pragma once

#include <memory>

#include <spdlog/formatter.h>

namespace mvc::log {

/// Formats each log line as one JSON object: {"time":…,"level":…,"logger":…,"msg":…}.
class JsonFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace mvc::log
