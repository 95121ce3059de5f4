#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "mvc/record/instant.hpp"

namespace mvc {

/// One field of a record: its name as callers see it and the member it maps to.
template <auto M>
struct Field {
    std::string_view name;
    static constexpr auto kMember = M;
};

/// Declares a field: F<&Room::Kode>("Kode").
template <auto M>
constexpr Field<M> F(std::string_view name) {
    return {name};
}

/// A record declares its fields once, in order, with `static constexpr auto Fields()`; JSON
/// writing and decoding, form binding, the zero test and row reads are derived from that list.
template <class R>
concept Record = requires { std::remove_cvref_t<R>::Fields(); };

/// Calls fn(name, member) for each field of the record, in declaration order.
template <class R, class Fn>
    requires Record<R>
void ForEachField(R& record, Fn&& fn) {
    std::apply([&](auto... field) { (fn(field.name, record.*decltype(field)::kMember), ...); },
               std::remove_cvref_t<R>::Fields());
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

/// True when the value is its type's zero: 0, false, "", an empty list, the zero instant, an
/// empty optional, or a record whose fields are all zero.
template <class T>
bool IsZero(const T& value) {
    if constexpr (Record<T>) {
        bool zero = true;
        ForEachField(value, [&](std::string_view, const auto& member) { zero = zero && IsZero(member); });
        return zero;
    } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
        return value.empty();
    } else if constexpr (std::is_same_v<T, Instant>) {
        return value.IsZero();
    } else if constexpr (std::is_same_v<T, std::optional<Instant>>) {
        return !value || value->IsZero();
    } else {
        return value == T{};
    }
}

/// The four header fields that some records carry first. The header's own ID is hidden by the
/// record's ID wherever fields are addressed by name, so only three are listed.
struct RecordHeader {
    std::uint64_t ID{};
    Instant CreatedAt;
    Instant UpdatedAt;
    std::optional<Instant> DeletedAt;
};

/// The header's fields as seen by name: CreatedAt, UpdatedAt, DeletedAt.
template <class R>
constexpr auto HeaderFields() {
    return std::tuple{F<&R::CreatedAt>("CreatedAt"), F<&R::UpdatedAt>("UpdatedAt"), F<&R::DeletedAt>("DeletedAt")};
}

}  // namespace mvc
