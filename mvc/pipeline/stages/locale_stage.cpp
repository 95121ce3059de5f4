/*
 * Sets cx.locale for the request, then runs the rest of the chain. The choice goes in this order:
 * the configured locale parameter when it is set and its first value is non-empty, then the locale
 * cookie, then the top-ranked Accept-Language entry, and otherwise an empty string.
 * Accept-Language is split into ranges, and each range takes its quality from an optional "q="
 * parameter.
 */
#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/cookie.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

struct LanguageRange {
    std::string_view language;
    double quality = 1;
};

// A quality that does not parse counts as 1, so a sloppy client's first choice is not demoted.
double ParseQuality(std::string_view parameters) {
    const std::string_view q = ascii::TrimBlanks(parameters);
    // Only an exact "q=" prefix counts, so "q=0.7" gives 0.7, while "q = 0.7" or "level=1" gives
    // 1.
    if (q.substr(0, 2) != "q=") return 1;
    const std::string_view number = ascii::TrimBlanks(q.substr(2));
    double quality = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), quality);
    if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return 1;
    return quality;
}

std::vector<LanguageRange> ParseAcceptLanguage(std::string_view header) {
    std::vector<LanguageRange> ranges;
    while (!header.empty()) {
        const auto comma = header.find(',');
        const std::string_view entry = header.substr(0, comma);
        // The cursor moves past the comma; the last entry leaves it empty, which ends the loop.
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        const auto semicolon = entry.find(';');
        const std::string_view language = ascii::TrimBlanks(entry.substr(0, semicolon));
        // Blank entries, as in "en,,fr", are skipped.
        if (language.empty()) continue;
        ranges.push_back({language, semicolon == std::string_view::npos ? 1 : ParseQuality(entry.substr(semicolon + 1))});
    }
    // The sort is stable, so equal qualities keep header order: "fr;q=0.5, en, de;q=0.8" sorts to
    // en, de, fr, and ChooseLocale picks "en".
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const LanguageRange& a, const LanguageRange& b) { return a.quality > b.quality; });
    return ranges;
}

std::string ChooseLocale(const Context& cx) {
    const config::Settings& settings = cx.app.env.settings;
    if (!settings.locale_parameter.empty()) {
        if (const std::string* value = cx.params.First(settings.locale_parameter); value && !value->empty()) {
            return *value;
        }
    }
    if (auto cookie = http::FindCookie(cx.request.headers, settings.locale_cookie)) return std::move(*cookie);
    const auto ranges = ParseAcceptLanguage(cx.request.headers.Value("Accept-Language"));
    return ranges.empty() ? std::string() : std::string(ranges.front().language);
}

}  // namespace

void LocaleStage::Run(Context& cx, Chain rest) const {
    cx.locale = ChooseLocale(cx);
    rest(cx);
}

}  // namespace mvc
