/*
 * Lookups walk the field list in order and compare names without regard to case. Set is Remove
 * followed by Add, so a replaced field moves to the end of the order.
 */
#include "mvc/http/headers.hpp"

#include <vector>

#include "mvc/text/ascii.hpp"

namespace mvc::http {

std::optional<std::string_view> Headers::Get(std::string_view name) const {
    for (const auto& [key, value] : fields_) {
        if (ascii::EqualsIgnoreCase(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

std::vector<std::string_view> Headers::All(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [key, value] : fields_) {
        if (ascii::EqualsIgnoreCase(key, name)) values.emplace_back(value);
    }
    return values;
}

void Headers::Set(std::string name, std::string value) {
    Remove(name);
    Add(std::move(name), std::move(value));
}

void Headers::Remove(std::string_view name) {
    // erase_if drops every matching field in one pass and keeps the others in their order.
    std::erase_if(fields_, [&](const Field& field) { return ascii::EqualsIgnoreCase(field.first, name); });
}

}  // namespace mvc::http
