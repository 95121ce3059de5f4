#pragma once

#include <string>

#include "app/controllers/db_controller.hpp"
#include "models/matkul.hpp"

namespace app {

/// The courses, keyed by their course code.
class MataKuliahController : public DbController {
public:
    mvc::Result Index();
    mvc::Result IndexById(std::string kode);
    mvc::Result Create(models::MataKuliah mata_kuliah);
    mvc::Result Update(std::string kode, models::MataKuliah matkul);
    mvc::Result Delete(std::string kode);
};

}  // namespace app
