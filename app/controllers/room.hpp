#pragma once

#include <cstdint>
#include <string>

#include "app/controllers/db_controller.hpp"
#include "models/room.hpp"

namespace app {

/// The multiplayer rooms: listed (all, by ID or by material), created, given a new player list
/// or key player, and removed by ID. The player list and key player are the client's texts,
/// stored whole as sent.
class RoomController : public DbController {
public:
    mvc::Result Index(std::int64_t ID_room);
    mvc::Result IndexByMateri(std::int64_t ID_materi);
    mvc::Result Create(models::Room room);
    mvc::Result InsertPlayer(std::int64_t id, models::Room room);
    mvc::Result ChangeKeyPlayer(std::int64_t id, models::Room room);
    mvc::Result Delete(std::int64_t id);
    mvc::Result DeleteByCode(std::string kode);
};

}  // namespace app
