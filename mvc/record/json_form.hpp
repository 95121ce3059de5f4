#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mvc/json/writer.hpp"
#include "mvc/record/field.hpp"

namespace mvc {

/// Writes a value in the records' JSON form: numbers with all digits, flags, escaped texts,
/// instants in RFC 3339 (the zero instant as "0001-01-01T00:00:00Z"), an empty optional instant
/// as null, lists as arrays ([] when empty), records as objects with every field in order.
inline void WriteJson(json::Writer& w, std::int64_t value) { w.Int(value); }
inline void WriteJson(json::Writer& w, std::uint64_t value) { w.Uint(value); }
inline void WriteJson(json::Writer& w, bool value) { w.Bool(value); }
inline void WriteJson(json::Writer& w, const std::string& value) { w.String(value); }
inline void WriteJson(json::Writer& w, const Instant& value) {
    char text[Instant::kRfc3339Max];
    w.PlainString({text, value.FormatRfc3339(text)});
}
inline void WriteJson(json::Writer& w, const std::optional<Instant>& value) {
    if (value) {
        WriteJson(w, *value);
    } else {
        w.Null();
    }
}

template <Record R>
void WriteJson(json::Writer& w, const R& record);

template <class T>
void WriteJson(json::Writer& w, const std::vector<T>& list) {
    w.BeginArray();
    for (const auto& element : list) WriteJson(w, element);
    w.EndArray();
}

template <Record R>
void WriteJson(json::Writer& w, const R& record) {
    w.BeginObject();
    ForEachField(record, [&](std::string_view name, const auto& member) {
        w.Key(name);
        WriteJson(w, member);
    });
    w.EndObject();
}

}  // namespace mvc
