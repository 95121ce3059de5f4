/*
 * Checks a leaderboard entry: score, material ID and player ID must each pass the required check.
 */
#include "models/leaderboard.hpp"

namespace models {

void Leaderboard::Validate(mvc::Validation& v) const {
    v.Required(Skor, "Skor tidak boleh kosong");
    v.Required(ID_materi, "ID Materi tidak boleh kosong");
    v.Required(ID_player, "ID Player tidak boleh kosong");
}

}  // namespace models
