#pragma once

#include <cstdint>

#include "app/controllers/db_controller.hpp"
#include "models/leaderboard.hpp"

namespace app {

/// The scores: the ten best (over all materials or in one) with each player's student record,
/// one player's score in one material, and the writes of a score.
class LeaderboardController : public DbController {
public:
    mvc::Result Index(std::int64_t ID_materi);
    mvc::Result GetHighScore(std::int64_t ID_player, std::int64_t ID_materi);
    mvc::Result Create(models::Leaderboard leaderboard);
    mvc::Result Update(models::Leaderboard leaderboard);
};

}  // namespace app
