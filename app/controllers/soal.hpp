#pragma once

#include <cstdint>
#include <vector>

#include "app/controllers/db_controller.hpp"
#include "models/soal.hpp"

namespace app {

/// The quiz questions: fetched, listed and drawn as sets with their answer choices, counted,
/// created with their choices, updated and deleted.
class SoalController : public DbController {
public:
    mvc::Result GetSoalById(std::int64_t id);
    mvc::Result Index(std::int64_t ID_materi, std::int64_t limit);
    mvc::Result GetAll(std::int64_t ID_materi, std::int64_t limit);
    mvc::Result Count(std::int64_t ID_materi);
    mvc::Result Create(models::Soal soal);
    mvc::Result Update(std::int64_t id, models::Soal soal);
    mvc::Result Delete(std::int64_t id);

private:
    /// Reads every question of `rows` with `read(row, soal)` and loads each one's choices while
    /// the question result is still open (on the handle's second connection).
    template <class ReadRow>
    static std::vector<models::Soal> ReadQuestions(Handle& db, ResultSet& rows, ReadRow read);
    /// The stored choices of question `id`, in the order the database returns them.
    static std::vector<models::PilihanJawaban> LoadChoices(Handle& db, std::uint64_t id);
    /// Brings the stored choices of question `id` in line with `wanted`.
    static void UpdateChoices(Handle& db, std::int64_t id, const std::vector<models::PilihanJawaban>& wanted);
};

}  // namespace app
