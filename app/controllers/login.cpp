#include "app/controllers/login.hpp"

#include "app/auth/login_throttle.hpp"
#include "app/auth/password.hpp"
#include "app/metrics.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/request_log.hpp"
#include "mvc/record/json_decode.hpp"
#include "mvc/view/view_of.hpp"

namespace app {
namespace {

using models::Login;

LoginThrottle& Throttle() {
    static LoginThrottle throttle;
    return throttle;
}

constexpr int kTooManyRequests = 429;

// The check of a name and password against the administrator row; nullopt when it could not
// run (too many checks already waiting). Without a row nothing matches, but a hash is still
// verified, so the answer takes as long as for a wrong password.
// An empty password never opens the session, even against an empty stored one.
std::optional<bool> Accepts(const std::optional<Login>& admin, std::string_view username, std::string_view password) {
    static const std::string kNoAdmin = password::Hash("no administrator row");
    const auto matches = password::Matches(admin ? admin->Password : kNoAdmin, password);
    if (!matches) return std::nullopt;
    return *matches && admin && admin->Username == username && !password.empty();
}

}  // namespace

std::optional<Login> LoginController::ReadAdmin(Handle& db) {
    auto rows = db.Query("SELECT * FROM admin LIMIT 1");
    auto admins = ReadAll<Login>(rows);
    if (admins.empty()) return std::nullopt;
    return admins.front();
}

mvc::Result LoginController::LoginPage(const std::optional<Login>& admin, std::string_view message) const {
    // The page shows who the administrator is, never the stored password.
    View()["Admin"] = mvc::ViewOf(Login{admin ? admin->Username : std::string(), {}});
    if (!message.empty()) View()["Message"] = std::string(message);
    mvc::PageResult page;
    page.template_name = "Login/Show.html";
    return page;
}

mvc::Result LoginController::Show() {
    return WithDb(DbAnswers::Reads(), [&](Handle& db) { return LoginPage(ReadAdmin(db)); });
}

mvc::Result LoginController::Check(std::string username, std::string password) {
    // A JSON body carries the two as its members ("username", "password"), as a Login record.
    if (const auto& body = Cx().params.json_body) {
        auto sent = mvc::DecodeRecord<Login>(*body);
        username = std::move(sent.Username);
        password = std::move(sent.Password);
    }
    const auto address = mvc::ClientAddress(Cx());
    const auto now = LoginThrottle::Clock::now();
    // Counted before anything else: a throttled check costs neither a hash nor a query.
    if (!Throttle().Allows(username, address, now)) {
        metrics::CountLogin(metrics::LoginOutcome::kThrottled);
        Cx().response.status = kTooManyRequests;
        return LoginPage(std::nullopt, msg::kLoginWait);
    }
    return WithDb(DbAnswers::Reads(), [&](Handle& db) {
        const auto admin = ReadAdmin(db);
        const auto accepted = Accepts(admin, username, password);
        if (!accepted) {
            metrics::CountLogin(metrics::LoginOutcome::kBusy);
            Cx().response.status = kTooManyRequests;
            return LoginPage(admin, msg::kLoginWait);
        }
        if (!*accepted) {
            metrics::CountLogin(metrics::LoginOutcome::kRefused);
            Throttle().Failed(username, address, now);
            mvc::log::App().warn("Administrator login refused for {}", address);
            return LoginPage(admin, msg::kLoginRefused);
        }
        metrics::CountLogin(metrics::LoginOutcome::kAccepted);
        Throttle().Succeeded(username, address);
        if (!password::IsHash(admin->Password)) {
            // No secret stays stored in the clear: the plain password that just matched is
            // replaced by its hash (only if nobody changed it meanwhile).
            try {
                db.Exec("UPDATE admin SET password=? WHERE username=? AND password=?", password::Hash(password),
                        admin->Username, admin->Password);
            } catch (const mvc::db::Error& e) {
                mvc::log::App().warn("The plain administrator password could not be replaced by its hash: {}",
                                     e.what());
            }
        }
        SignIn(admin->Username);
        return ToAdminPage();
    });
}

mvc::Result LoginController::Logout() {
    SignOut();
    return ToLoginPage();
}

mvc::Result LoginController::NewPassword(Login admin) {
    if (!SignedIn()) return mvc::TextResult{std::string(msg::kAdminOnly), 403};
    return WithDb(DbAnswers::Writes(msg::kUpdateFailed), [&](Handle& db) {
        // Every row of admin: the table holds the one administrator.
        db.Exec("UPDATE admin SET password=?", password::Hash(admin.Password));
        return mvc::Text(msg::kPasswordUpdated);
    });
}

}  // namespace app
