#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mvc::http {

/// An ordered list of header fields; names compare without regard to case, repeated names are kept.
class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    /// The first value under `name`, or nullopt.
    std::optional<std::string_view> Get(std::string_view name) const;
    /// The first value under `name`, or "".
    std::string_view Value(std::string_view name) const { return Get(name).value_or(std::string_view{}); }
    bool Has(std::string_view name) const { return Get(name).has_value(); }
    /// Every value under `name`, in order.
    std::vector<std::string_view> All(std::string_view name) const;
    /// Appends a field, keeping any earlier ones of the same name.
    void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
    /// Replaces every field of that name with one field.
    void Set(std::string name, std::string value);
    void Remove(std::string_view name);

    const std::vector<Field>& Fields() const { return fields_; }
    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

}  // namespace mvc::http
