#include <string>
#include <vector>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/cookie.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr std::string_view kCookieSuffix = "_ERRORS";

// The errors asked to survive this request, in the cookie's entry form; errors without a
// message carry nothing worth keeping.
std::string KeptErrors(const Validation& validation) {
    if (!validation.Kept()) return {};
    std::vector<http::CookieEntry> entries;
    for (const ValidationError& error : validation.Errors()) {
        if (!error.message.empty()) entries.emplace_back(error.key, error.message);
    }
    return entries.empty() ? std::string() : http::EscapeEntries(entries);
}

}  // namespace

void ValidationStage::Run(Context& cx, Chain rest) const {
    cx.validation = Validation{};
    // A JSON request leaves the errors cookie alone: it neither reads nor clears it.
    if (cx.params.json_body) {
        rest(cx);
        return;
    }
    const config::Settings& settings = cx.app.env.settings;
    const std::string cookie_name = settings.cookie_prefix + std::string(kCookieSuffix);
    const auto carried = http::FindCookie(cx.request.headers, cookie_name);
    if (carried) {
        for (auto& [key, message] : http::UnescapeEntries(*carried)) cx.validation.Add(std::move(key), std::move(message));
    }

    rest(cx);

    http::SetCookie cookie{.name = cookie_name,
                           .value = KeptErrors(cx.validation),
                           .path = "/",
                           .domain = settings.cookie_domain,
                           .http_only = true,
                           .secure = settings.cookie_secure,
                           .same_site = settings.cookie_samesite};
    if (cookie.value.empty()) {
        if (!carried) return;
        cookie.max_age = 0;
    }
    cx.response.headers.Add("Set-Cookie", http::FormatSetCookie(cookie));
}

}  // namespace mvc
