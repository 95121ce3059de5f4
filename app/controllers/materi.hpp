/*
 * Declares the database-backed actions on course materials: listing by course code, fetching one
 * by ID, creating, updating and deleting by ID.
 */
#pragma once

#include <cstdint>
#include <string>

#include "app/controllers/db_controller.hpp"
#include "models/materi.hpp"

namespace app {

/// The learning materials of the courses.
class MateriController : public DbController {
public:
    mvc::Result Index(std::string kodeMK);
    mvc::Result IndexById(std::int64_t id_materi);
    mvc::Result Create(models::Materi materi);
    mvc::Result Update(std::int64_t id, models::Materi materi);
    mvc::Result Delete(std::int64_t id);
};

}  // namespace app
