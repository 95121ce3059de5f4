/*
 * Checks a room: its code must pass the required check.
 */
#include "models/room.hpp"

namespace models {

void Room::Validate(mvc::Validation& v) const { v.Required(Kode, "Kode tidak boleh kosong"); }

}  // namespace models
