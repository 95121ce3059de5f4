#include "app/run.hpp"

#include <memory>

#include "app/controllers/admin.hpp"
#include "app/controllers/app.hpp"
#include "app/controllers/jenis_soal.hpp"
#include "app/controllers/leaderboard.hpp"
#include "app/controllers/pilihan_jawaban.hpp"
#include "app/controllers/room.hpp"
#include "app/controllers/soal.hpp"
#include "app/init.hpp"
#include "mvc/app_state.hpp"
#include "mvc/log/log.hpp"
#include "mvc/modules/static_files/static_controller.hpp"
#include "mvc/modules/test_runner/test_runner_controller.hpp"
#include "mvc/startup/serve.hpp"
#include "selfcheck/app_test.hpp"

namespace app {
namespace {

using mvc::Action;
using mvc::NonBlocking;
using mvc::ArgSpec;
using mvc::Unbuilt;

const ArgSpec kInteger(const char* name) { return {name, "integer"}; }
const ArgSpec kText(const char* name) { return {name, "text"}; }
const ArgSpec kRecord(const char* name, const char* record) { return {name, record}; }

// Controllers whose actions are declared here with their arguments but not built yet; each is
// replaced by its typed descriptor as it is built.
mvc::ControllerDesc Pending(std::string controller, std::vector<std::pair<std::string, std::vector<ArgSpec>>> actions) {
    mvc::ControllerDesc desc{controller, {}};
    for (auto& [name, args] : actions) desc.actions.push_back(Unbuilt(controller, name, std::move(args)));
    return desc;
}

}  // namespace

void Register(mvc::AppState& app) {
    mvc::log::App().info("Starting the quiz server");
    auto& table = app.actions;
    table.Add(mvc::modules::DescribeStatic());
    table.Add(mvc::modules::DescribeTestRunner());
    table.Add({"Admin", {NonBlocking(Action("Index", &AdminController::Index))}});
    table.Add({"App", {NonBlocking(Action("Index", &AppController::Index))}});
    table.Add({"JenisSoal", {Action("Index", &JenisSoalController::Index)}});
    table.Add({"Leaderboard", {
        Action("Index", &LeaderboardController::Index, {"ID_materi"}),
        Action("GetHighScore", &LeaderboardController::GetHighScore, {"ID_player", "ID_materi"}),
        Action("Create", &LeaderboardController::Create, {"leaderboard"}),
        Action("Update", &LeaderboardController::Update, {"leaderboard"}),
    }});
    table.Add(Pending("Login", {{"Show", {}}, {"NewPassword", {kRecord("admin", "Login")}}}));
    table.Add(Pending("Mahasiswa", {
        {"Show", {}},
        {"Index", {kText("email")}},
        {"GetAdmin", {kText("email")}},
        {"GetID", {kText("email")}},
        {"GetPowerups", {kText("email")}},
        {"GetCoin", {kText("email")}},
        {"Create", {kRecord("mahasiswa", "Mahasiswa")}},
        {"ChangePowerups", {kText("email"), kRecord("mahasiswa", "Mahasiswa")}},
        {"ChangeCoin", {kText("email"), kRecord("mahasiswa", "Mahasiswa")}},
        {"SetAsAdmin", {kInteger("id"), kRecord("mahasiswa", "Mahasiswa")}},
        {"Delete", {kInteger("id")}},
    }));
    table.Add(Pending("MataKuliah", {
        {"Index", {}},
        {"IndexById", {kText("kode")}},
        {"Create", {kRecord("mata_kuliah", "MataKuliah")}},
        {"Update", {kText("kode"), kRecord("matkul", "MataKuliah")}},
        {"Delete", {kText("kode")}},
    }));
    table.Add(Pending("Materi", {
        {"Index", {kText("kodeMK")}},
        {"IndexById", {kInteger("id_materi")}},
        {"Create", {kRecord("materi", "Materi")}},
        {"Update", {kInteger("id"), kRecord("materi", "Materi")}},
        {"Delete", {kInteger("id")}},
    }));
    table.Add({"PilihanJawaban", {
        Action("Index", &PilihanJawabanController::Index, {"ID_soal"}),
        Action("Create", &PilihanJawabanController::Create, {"pilihan", "ID_soal"}),
    }});
    table.Add({"Room", {
        Action("Index", &RoomController::Index, {"ID_room"}),
        Action("IndexByMateri", &RoomController::IndexByMateri, {"ID_materi"}),
        Action("Create", &RoomController::Create, {"room"}),
        Action("InsertPlayer", &RoomController::InsertPlayer, {"id", "room"}),
        Action("ChangeKeyPlayer", &RoomController::ChangeKeyPlayer, {"id", "room"}),
        Action("Delete", &RoomController::Delete, {"id"}),
        Action("DeleteByCode", &RoomController::DeleteByCode, {"kode"}),
    }});
    table.Add({"Soal", {
        Action("GetSoalById", &SoalController::GetSoalById, {"id"}),
        Action("Index", &SoalController::Index, {"ID_materi", "limit"}),
        Action("GetAll", &SoalController::GetAll, {"ID_materi", "limit"}),
        Action("Count", &SoalController::Count, {"ID_materi"}),
        Action("Create", &SoalController::Create, {"soal"}),
        Action("Update", &SoalController::Update, {"id", "soal"}),
        Action("Delete", &SoalController::Delete, {"id"}),
    }});
    app.suites.push_back(selfcheck::MakeAppTest());
    app.start_hooks.push_back(mvc::modules::AnnounceTestRunner);
}

int Run(const mvc::startup::Environment& env, std::int64_t port) {
    auto app = std::make_unique<mvc::AppState>();
    app->env = &env;
    app->stages = Pipeline(env.settings.watch);
    Register(*app);
    if (!mvc::startup::Serve(env, *app, port)) {
        // Requests that outlived the stop deadline still use the shared state: it stays until the
        // process ends.
        static_cast<void>(app.release());
    }
    return 0;
}

}  // namespace app
