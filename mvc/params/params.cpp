/*
 * Combines a request's parameter sources into one lookup map and decodes URL-encoded text into a
 * ValueMap.
 */
#include "mvc/params/params.hpp"

#include "mvc/text/percent.hpp"

namespace mvc {

void Params::Merge() {
    merged = query;
    for (const auto& [name, texts] : form) {
        // operator[] creates the entry if the query had none; form texts are appended after query
        // texts of the same name.
        auto& slot = merged[name];
        slot.insert(slot.end(), texts.begin(), texts.end());
    }
    // Path values replace earlier texts, and fixed values are applied last, so they win.
    for (const auto& [name, text] : path) merged[name] = {text};
    for (const auto& [name, text] : fixed) merged[name] = {text};
}

const std::string* Params::First(std::string_view name) const {
    auto found = merged.find(name);
    // A name whose list is empty counts as absent.
    if (found == merged.end() || found->second.empty()) return nullptr;
    return &found->second.front();
}

bool ParseUrlEncoded(std::string_view text, ValueMap& out) {
    bool ok = true;
    std::string key, value;
    while (!text.empty()) {
        auto amp = text.find('&');
        auto part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        // Empty parts, as in "a=1&&b=2" or a trailing '&', are skipped.
        if (part.empty()) continue;
        auto eq = part.find('=');
        auto raw_key = part.substr(0, eq);
        // A part without '=', like "flag", gets the value "".
        auto raw_value = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        // A part that fails to decode is dropped, but scanning continues; key and value buffers
        // are reused for each part.
        if (!text::PercentDecode(raw_key, key, true) || !text::PercentDecode(raw_value, value, true)) {
            ok = false;
            continue;
        }
        out[key].push_back(value);
    }
    return ok;
}

}  // namespace mvc
