/*
 * Adds four fixed security headers to the response before calling the rest of the chain, so they
 * are set before any later stage or the action runs.
 */
#include "app/header_filter.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "mvc/context/context.hpp"

namespace app {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSecurityHeaders{{
    {"X-Frame-Options", "SAMEORIGIN"},
    {"X-XSS-Protection", "1; mode=block"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "strict-origin-when-cross-origin"},
}};

}  // namespace

void HeaderFilter::Run(mvc::Context& cx, mvc::Chain rest) const {
    for (const auto& [name, value] : kSecurityHeaders) cx.response.headers.Add(std::string(name), std::string(value));
    rest(cx);
}

}  // namespace app
