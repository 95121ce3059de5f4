#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/params/params.hpp"
#include "mvc/record/field.hpp"

namespace mvc {

/// What binding needs from the configuration.
struct BindOptions {
    std::string datetime_layout = "%Y-%m-%d %H:%M";
    std::string date_layout = "%Y-%m-%d";
    std::int64_t max_index = 4096;
};

// Binding one value named `name` from the merged parameter texts. Never fails: a missing or
// unusable text leaves the zero value (a conversion failure is logged as a warning).

void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, std::int64_t& out);
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, std::uint64_t& out);
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, bool& out);
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, std::string& out);
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, Instant& out);
/// A nullable instant never takes a value from parameters.
inline void BindValue(const ValueMap&, const BindOptions&, std::string_view, std::optional<Instant>&) {}

template <Record R>
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, R& out);
template <class T>
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, std::vector<T>& out);

namespace detail {

/// The merged names that begin with `prefix`, in order.
template <class Fn>
void ForEachNameWithPrefix(const ValueMap& values, std::string_view prefix, Fn&& fn) {
    for (auto it = values.lower_bound(prefix); it != values.end(); ++it) {
        if (std::string_view(it->first).substr(0, prefix.size()) != prefix) break;
        fn(std::string_view(it->first));
    }
}

/// Reads "[index]" at the start of `rest`: the index (0 when not numeric), or nullopt for "[]"
/// and anything not bracketed.
std::optional<std::uint64_t> ReadIndex(std::string_view rest);

void WarnUnknownField(std::string_view name);
void WarnIndexTooLarge(std::string_view name, std::int64_t max_index);

}  // namespace detail

/// Record fields are selected by names "<name>.<Field>..." (exact letter case); each selected
/// field is bound under "<name>.<Field>"; names of fields that do not exist are ignored.
template <Record R>
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, R& out) {
    const std::string prefix = std::string(name) + ".";
    std::set<std::string, std::less<>> selected;
    detail::ForEachNameWithPrefix(values, prefix, [&](std::string_view full) {
        auto rest = full.substr(prefix.size());
        selected.emplace(rest.substr(0, rest.find_first_of(".[")));
    });
    ForEachField(out, [&](std::string_view field_name, auto& field) {
        if (auto found = selected.find(field_name); found != selected.end()) {
            BindValue(values, options, prefix + std::string(field_name), field);
            selected.erase(found);
        }
    });
    for (const auto& unknown : selected) detail::WarnUnknownField(prefix + unknown);
}

/// List elements come from "<name>[i]..." (index from 0; indexes above the limit ignored) and
/// "<name>[]" (one element per text, after the indexed ones).
template <class T>
void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, std::vector<T>& out) {
    const std::string prefix = std::string(name) + "[";
    std::set<std::uint64_t> indexes;
    detail::ForEachNameWithPrefix(values, prefix, [&](std::string_view full) {
        auto index = detail::ReadIndex(full.substr(name.size()));
        if (!index) return;
        if (*index > static_cast<std::uint64_t>(options.max_index)) {
            detail::WarnIndexTooLarge(full, options.max_index);
            return;
        }
        indexes.insert(*index);
    });
    std::size_t appended = 0;
    const std::string append_name = std::string(name) + "[]";
    if (auto found = values.find(append_name); found != values.end()) appended = found->second.size();
    out.clear();
    out.resize((indexes.empty() ? 0 : *indexes.rbegin() + 1) + appended);
    for (auto index : indexes) {
        BindValue(values, options, std::string(name) + "[" + std::to_string(index) + "]", out[index]);
    }
    if (appended > 0) {
        // Each text under "<name>[]" is one element of its own.
        const auto& texts = values.find(append_name)->second;
        const std::size_t first = out.size() - appended;
        for (std::size_t i = 0; i < appended; ++i) {
            ValueMap single{{append_name, {texts[i]}}};
            BindValue(single, options, append_name, out[first + i]);
        }
    }
}

}  // namespace mvc
