#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/json/value.hpp"
#include "mvc/record/field.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {

// Reading a JSON value into a record field. A value that does not fit the field's type leaves
// the field at zero; null leaves it as it is (zero in a fresh record).

void DecodeJson(const json::Value& value, std::int64_t& out);
void DecodeJson(const json::Value& value, std::uint64_t& out);
void DecodeJson(const json::Value& value, bool& out);
void DecodeJson(const json::Value& value, std::string& out);
void DecodeJson(const json::Value& value, Instant& out);
void DecodeJson(const json::Value& value, std::optional<Instant>& out);

template <Record R>
void DecodeJson(const json::Value& value, R& out);

template <class T>
void DecodeJson(const json::Value& value, std::vector<T>& out) {
    if (value.IsNull()) return;
    out.clear();
    const auto* array = value.AsArray();
    if (!array) return;
    out.resize(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) DecodeJson((*array)[i], out[i]);
}

/// Members are matched to fields by exact name first, otherwise without regard to case; members
/// with no field are ignored; when a name occurs twice the later member wins.
template <Record R>
void DecodeJson(const json::Value& value, R& out) {
    if (value.IsNull()) return;
    const auto* object = value.AsObject();
    if (!object) {
        out = R{};
        return;
    }
    for (const auto& entry : *object) {
        // Named, not structured, bindings: lambdas capture them on every compiler.
        const std::string& key = entry.first;
        const json::Value& member = entry.second;
        bool matched = false;
        ForEachField(out, [&](std::string_view name, auto& field) {
            if (!matched && name == key) {
                field = std::remove_reference_t<decltype(field)>{};
                DecodeJson(member, field);
                matched = true;
            }
        });
        ForEachField(out, [&](std::string_view name, auto& field) {
            if (!matched && ascii::EqualsIgnoreCase(name, key)) {
                field = std::remove_reference_t<decltype(field)>{};
                DecodeJson(member, field);
                matched = true;
            }
        });
    }
}

/// Decodes a request body into a fresh record. A body that is not one valid JSON value, or whose
/// top-level value is not an object, gives the all-zero record.
template <Record R>
R DecodeRecord(std::string_view body) {
    R record{};
    auto parsed = json::Parse(body);
    if (parsed && parsed->AsObject()) DecodeJson(*parsed, record);
    return record;
}

}  // namespace mvc
