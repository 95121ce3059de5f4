#pragma once

#include <cstdint>

#include "app/controllers/db_controller.hpp"
#include "models/pilihan_jawaban.hpp"

namespace app {

/// The answer choices of a question.
class PilihanJawabanController : public DbController {
public:
    mvc::Result Index(std::int64_t ID_soal);
    mvc::Result Create(models::PilihanJawaban pilihan, std::int64_t ID_soal);
};

}  // namespace app
