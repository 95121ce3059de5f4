#pragma once

#include <cstdint>
#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// A multiplayer room: its code, its players as one text and its key player.
struct Room : mvc::RecordHeader {
    std::uint64_t ID{};  // hides the header's ID
    std::string Kode;
    std::string PlayerList;
    std::string KeyPlayer;
    std::uint64_t IDMateri{};

    static constexpr std::string_view kRecordName = "Room";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple_cat(mvc::HeaderFields<Room>(),
                              std::tuple{F<&Room::ID>("ID"), F<&Room::Kode>("Kode"), F<&Room::PlayerList>("PlayerList"),
                                         F<&Room::KeyPlayer>("KeyPlayer"), F<&Room::IDMateri>("IDMateri")});
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
