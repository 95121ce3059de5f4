/*
 * Carries flash messages across requests in a cookie named from the configured prefix plus
 * "_FLASH". Entries read from that cookie fill cx.flash_in before the rest of the chain runs;
 * afterwards the cookie is rewritten from cx.flash_out.
 */
#include <string>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/cookie.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr std::string_view kCookieSuffix = "_FLASH";

}  // namespace

void FlashStage::Run(Context& cx, Chain rest) const {
    const config::Settings& settings = cx.app.env.settings;
    // Example: the prefix "APP" gives the cookie name "APP_FLASH".
    const std::string cookie_name = settings.cookie_prefix + std::string(kCookieSuffix);
    if (const auto value = http::FindCookie(cx.request.headers, cookie_name)) {
        for (auto& [key, message] : http::UnescapeEntries(*value)) {
            // A key repeated in the cookie keeps its last message.
            cx.flash_in.insert_or_assign(std::move(key), std::move(message));
        }
    }
    // After a normal return the cookie is written whatever flash_out holds, so it always carries
    // exactly this request's outgoing messages.
    rest(cx);

    // Not reached when the rest faults: the messages then stay for the next request.
    cx.response.headers.Add("Set-Cookie", http::FormatSetCookie({.name = cookie_name,
                                                                  .value = http::EscapeEntries(cx.flash_out),
                                                                  .path = "/",
                                                                  .http_only = true,
                                                                  .secure = settings.cookie_secure,
                                                                  .same_site = settings.cookie_samesite}));
}

}  // namespace mvc
