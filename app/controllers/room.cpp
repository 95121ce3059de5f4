#include "app/controllers/room.hpp"

#include <algorithm>
#include <string_view>

namespace app {
namespace {

using models::Room;

// A text that DeleteByCode lets reach the room's ID: decimal digits only, at most 20 of them.
// The database would read a number off the front of any other text ("1abc" as 1) and delete
// that room.
bool IsRoomId(std::string_view text) {
    return !text.empty() && text.size() <= 20 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

mvc::Result RoomController::Index(std::int64_t ID_room) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = ID_room > 0 ? db.Query("SELECT * FROM room WHERE id = ?", ID_room) : db.Query("SELECT * FROM room");
        return mvc::JsonOf(ReadAll<Room>(rows));
    });
}

mvc::Result RoomController::IndexByMateri(std::int64_t ID_materi) {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        auto rows = db.Query("SELECT * FROM room WHERE ID_materi = ?", ID_materi);
        return mvc::JsonOf(ReadAll<Room>(rows));
    });
}

mvc::Result RoomController::Create(Room room) {
    if (!Valid(room)) return mvc::Text(msg::kValidationFailed);
    return WithDb(DbAnswers::Writes(msg::kInsertFailed, msg::kKodeRoomExists), [&](Handle& db) {
        db.Exec("INSERT INTO room (kode, player, keyPlayer, ID_materi) VALUES (?, ?, ?, ?)", room.Kode,
                room.PlayerList, room.KeyPlayer, room.IDMateri);
        return mvc::Text(msg::kRoomCreated);
    });
}

mvc::Result RoomController::InsertPlayer(std::int64_t id, Room room) {
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE ROOM SET player=? WHERE id=?", room.PlayerList, id);
        // A room left without players is removed. The removal is a statement of its own, after
        // the update; when it fails the room stays, with its empty list, and the answer says so.
        if (room.PlayerList.empty()) {
            Step(msg::kDeleteFailed, [&] { db.Exec("DELETE FROM room WHERE ID=?", id); });
        }
        return mvc::Text(msg::kPlayersChanged);
    });
}

mvc::Result RoomController::ChangeKeyPlayer(std::int64_t id, Room room) {
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        db.Exec("UPDATE ROOM SET keyPlayer=? WHERE id=?", room.KeyPlayer, id);
        return mvc::Text(msg::kKeyPlayerChanged);
    });
}

mvc::Result RoomController::Delete(std::int64_t id) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        db.Exec("DELETE FROM room WHERE ID=?", id);
        return mvc::Text(msg::kRoomDeleted);
    });
}

mvc::Result RoomController::DeleteByCode(std::string kode) {
    return WithDb(DbAnswers::Writes(msg::kDeleteFailed), [&](Handle& db) {
        // The text is compared with the room's ID, not its code: "12" removes room 12. Any other
        // text names no room, and nothing is deleted.
        if (IsRoomId(kode)) db.Exec("DELETE FROM room WHERE ID=?", kode);
        return mvc::Text(msg::kRoomDeleted);
    });
}

}  // namespace app
