/*
 * Builds the quiz server's shared state and serves it on a port. Register fills the action table
 * with one entry per controller, each action pairing a name with the member function that handles
 * it and the request parameter names it takes. It then adds the self-check suite, the metrics and
 * a start hook that announces the test runner. Run creates the state, sets its request pipeline
 * from the watch setting, calls Register and only then passes the state to Serve, so every action
 * and hook is in place before the first request.
 */
#include "app/run.hpp"

#include <memory>

#include "app/controllers/admin.hpp"
#include "app/controllers/app.hpp"
#include "app/controllers/jenis_soal.hpp"
#include "app/controllers/leaderboard.hpp"
#include "app/controllers/login.hpp"
#include "app/controllers/mahasiswa.hpp"
#include "app/controllers/materi.hpp"
#include "app/controllers/matkul.hpp"
#include "app/controllers/pilihan_jawaban.hpp"
#include "app/controllers/room.hpp"
#include "app/controllers/soal.hpp"
#include "app/init.hpp"
#include "app/metrics.hpp"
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

}  // namespace

void Register(mvc::AppState& app) {
    mvc::log::App().info("Starting the quiz server");
    auto& table = app.actions;
    table.Add(mvc::modules::DescribeStatic());
    table.Add(mvc::modules::DescribeTestRunner());
    // Admin and App are the only controllers whose Index is wrapped in NonBlocking; every other
    // action below is registered with Action alone.
    table.Add({"Admin", {NonBlocking(Action("Index", &AdminController::Index))}});
    table.Add({"App", {NonBlocking(Action("Index", &AppController::Index))}});
    table.Add({"JenisSoal", {Action("Index", &JenisSoalController::Index)}});
    // The list after a method names the request parameters that action takes; an action with no
    // list, such as Login.Show, takes none.
    table.Add({"Leaderboard", {
        Action("Index", &LeaderboardController::Index, {"ID_materi"}),
        Action("GetHighScore", &LeaderboardController::GetHighScore, {"ID_player", "ID_materi"}),
        Action("Create", &LeaderboardController::Create, {"leaderboard"}),
        Action("Update", &LeaderboardController::Update, {"leaderboard"}),
    }});
    table.Add({"Login", {
        Action("Show", &LoginController::Show),
        Action("NewPassword", &LoginController::NewPassword, {"admin"}),
        Action("Check", &LoginController::Check, {"username", "password"}),
        Action("Logout", &LoginController::Logout),
    }});
    table.Add({"Mahasiswa", {
        Action("Show", &MahasiswaController::Show),
        Action("Index", &MahasiswaController::Index, {"email"}),
        Action("GetAdmin", &MahasiswaController::GetAdmin, {"email"}),
        Action("GetID", &MahasiswaController::GetID, {"email"}),
        Action("GetPowerups", &MahasiswaController::GetPowerups, {"email"}),
        Action("GetCoin", &MahasiswaController::GetCoin, {"email"}),
        Action("Create", &MahasiswaController::Create, {"mahasiswa"}),
        Action("ChangePowerups", &MahasiswaController::ChangePowerups, {"email", "mahasiswa"}),
        Action("ChangeCoin", &MahasiswaController::ChangeCoin, {"email", "mahasiswa"}),
        Action("SetAsAdmin", &MahasiswaController::SetAsAdmin, {"id", "mahasiswa"}),
        Action("Delete", &MahasiswaController::Delete, {"id"}),
    }});
    table.Add({"MataKuliah", {
        Action("Index", &MataKuliahController::Index),
        Action("IndexById", &MataKuliahController::IndexById, {"kode"}),
        Action("Create", &MataKuliahController::Create, {"mata_kuliah"}),
        Action("Update", &MataKuliahController::Update, {"kode", "matkul"}),
        Action("Delete", &MataKuliahController::Delete, {"kode"}),
    }});
    table.Add({"Materi", {
        Action("Index", &MateriController::Index, {"kodeMK"}),
        Action("IndexById", &MateriController::IndexById, {"id_materi"}),
        Action("Create", &MateriController::Create, {"materi"}),
        Action("Update", &MateriController::Update, {"id", "materi"}),
        Action("Delete", &MateriController::Delete, {"id"}),
    }});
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
    // Index and GetAll take the same two parameters, a materi id and a limit; Count takes only the
    // materi id.
    table.Add({"Soal", {
        Action("GetSoalById", &SoalController::GetSoalById, {"id"}),
        Action("Index", &SoalController::Index, {"ID_materi", "limit"}),
        Action("GetAll", &SoalController::GetAll, {"ID_materi", "limit"}),
        Action("Count", &SoalController::Count, {"ID_materi"}),
        Action("Create", &SoalController::Create, {"soal"}),
        Action("Update", &SoalController::Update, {"id", "soal"}),
        Action("Delete", &SoalController::Delete, {"id"}),
    }});
    // The suite, the metrics and the start hook are appended, so each call to Register on one
    // state adds them once more.
    app.suites.push_back(selfcheck::MakeAppTest());
    app.metrics.Add(metrics::Collectable());
    app.start_hooks.push_back(mvc::modules::AnnounceTestRunner);
}

int Run(const mvc::startup::Environment& env, std::int64_t port) {
    // Kept on the heap so that, when Serve does not report a clean stop, the state can be released
    // and left alive instead of destroyed.
    auto app = std::make_unique<mvc::AppState>(env);
    // The pipeline is set before Register and Serve, with its stages chosen by the watch setting.
    app->stages = Pipeline(env.settings.watch);
    Register(*app);
    if (!mvc::startup::Serve(*app, port)) {
        // Requests that outlived the stop deadline still use the shared state: it stays until the
        // process ends.
        static_cast<void>(app.release());
    }
    // Serve's result only decides whether the state is freed; the exit status is 0 either way.
    return 0;
}

}  // namespace app
