#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mvc/record/field.hpp"
#include "mvc/view/view_value.hpp"

namespace mvc {

/// A value as templates see it: numbers as decimal text, flags as flags, instants in RFC 3339
/// (an absent one as nothing), lists as lists and records as objects keyed by field name.
inline ViewValue ViewOf(const std::string& text) { return text; }
inline ViewValue ViewOf(bool flag) { return flag; }
inline ViewValue ViewOf(std::int64_t number) { return number; }
inline ViewValue ViewOf(std::uint64_t number) { return number; }
inline ViewValue ViewOf(const Instant& instant) { return instant.ToRfc3339(); }
inline ViewValue ViewOf(const std::optional<Instant>& instant) {
    return instant ? ViewOf(*instant) : ViewValue();
}

template <Record R>
ViewValue ViewOf(const R& record);

template <class T>
ViewValue ViewOf(const std::vector<T>& list) {
    ViewValue::List values;
    values.reserve(list.size());
    for (const auto& element : list) values.push_back(ViewOf(element));
    return values;
}

template <Record R>
ViewValue ViewOf(const R& record) {
    ViewValue::Object object;
    ForEachField(record, [&](std::string_view name, const auto& member) { object.emplace(name, ViewOf(member)); });
    return object;
}

}  // namespace mvc
