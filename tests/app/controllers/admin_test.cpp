// The administrator's pages, login, session and password over HTTP against the real database.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/server_with_db.hpp"

namespace {

using testing_support::DbServerTest;
using testing_support::HttpReply;
using testing_support::kFormType;
using testing_support::kJsonType;
using testing_support::ScratchDb;
using testing_support::ServerWithDb;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The session cookie a reply sets, as "QUIZ_SESSION=…" for a Cookie header; "" when none.
std::string SessionCookie(const HttpReply& reply) {
    // Only a value starting with QUIZ_SESSION= counts; everything from the first ';' (the
    // attributes) is cut, and a value without ';' stays whole because find then gives npos.
    for (const auto& value : reply.Headers("Set-Cookie")) {
        if (value.rfind("QUIZ_SESSION=", 0) == 0) return value.substr(0, value.find(';'));
    }
    return "";
}

std::string FormValue(const std::string& text) {
    std::string out;
    // Every byte except ASCII letters and digits becomes %XX with upper-case hex, so
    // "rahasia-lama" is sent as "rahasia%2Dlama"; unsigned char keeps std::isalnum defined for
    // bytes above 127.
    for (const unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // Four bytes hold the three characters of the escape and the terminating zero.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class AdminTest : public DbServerTest {
protected:
    void SetUp() override {
        DbServerTest::SetUp();
        // When the base fixture skipped the test, there is no database to insert into.
        if (IsSkipped()) return;
        // Each fixture test starts with this one administrator, whose password is stored as plain
        // text.
        db_->Run("INSERT INTO admin VALUES ('kepala', 'rahasia-lama')");
    }

    HttpReply LogIn(const std::string& username, const std::string& password, Headers headers = {}) const {
        return server_->Send("POST", "/login", kFormType,
                             "username=" + FormValue(username) + "&password=" + FormValue(password), headers);
    }
    // Logs in with the right password and returns the session cookie.
    std::string Session(const std::string& password = "rahasia-lama") const {
        const auto reply = LogIn("kepala", password);
        // EXPECT rather than ASSERT, so a refused login still returns, with SessionCookie giving
        // "".
        EXPECT_EQ(reply.status, 303) << reply.body;
        return SessionCookie(reply);
    }
    HttpReply GetWith(const std::string& target, const std::string& cookie) const {
        return server_->Send("GET", target, "", "", {{"Cookie", cookie}});
    }
    std::vector<std::string> StoredPasswords() const {
        auto db = db_->Open();
        // Ordered by username, so lists from two calls compare row by row.
        auto rows = db.Query("SELECT password FROM admin ORDER BY username");
        std::vector<std::string> list;
        while (rows.Next()) {
            std::string password;
            rows.Read(password);
            list.push_back(password);
        }
        return list;
    }
};

TEST_F(AdminTest, LoginPageShowsTheUserNameAndNeverThePassword) {
    const auto page = server_->Get("/admin/login");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    // The form shows the stored user name, and no part of the password may appear anywhere in the
    // page.
    EXPECT_NE(page.body.find(R"(value="kepala")"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("rahasia"), std::string::npos);

    // With no administrator row the form still renders, with an empty username value.
    db_->Run("DELETE FROM admin");
    const auto empty = server_->Get("/admin/login");
    EXPECT_EQ(empty.status, 200);
    EXPECT_NE(empty.body.find(R"(name="username" value="")"), std::string::npos) << empty.body;
}

TEST_F(AdminTest, PagesAndPasswordChangeNeedTheSession) {
    // Each row is a cookie that must not open a session: none at all, one whose signature part
    // does not match, and one without a signature part.
    struct Row {
        const char* name;
        std::string cookie;
    } rows[] = {
        {"no session", ""},
        {"forged signature", "QUIZ_SESSION=0123456789abcdef0123456789abcdef01234567-%00admin%3Akepala%00%00_TS%3Asession%00"},
        {"unsigned", "QUIZ_SESSION=%00admin%3Akepala%00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* page : {"/admin", "/admin/mahasiswa"}) {
            const auto reply = GetWith(page, row.cookie);
            EXPECT_EQ(reply.status, 303);
            EXPECT_EQ(reply.Header("Location"), "/admin/login");
        }
        const auto change = server_->Send("POST", "/admin/password", kFormType, "admin.Password=baru-sekali",
                                          {{"Cookie", row.cookie}});
        // The password change answers 403 in plain text instead of redirecting like the pages.
        EXPECT_EQ(change.status, 403);
        EXPECT_EQ(change.Header("Content-Type"), "text/plain; charset=utf-8");
        // Checked after every row, so a change that any single row lets through is caught.
        EXPECT_EQ(StoredPasswords(), std::vector<std::string>{"rahasia-lama"});
    }
}

TEST_F(AdminTest, LoginOpensThePagesAndLogoutClosesThem) {
    // A wrong password answers 200 with the form and its message again and sets no session cookie;
    // an unknown user name gets the same message.
    const auto refused = LogIn("kepala", "salah");
    EXPECT_EQ(refused.status, 200);
    EXPECT_NE(refused.body.find("Nama pengguna atau kata sandi salah."), std::string::npos);
    EXPECT_EQ(SessionCookie(refused), "");
    EXPECT_NE(LogIn("bukan-kepala", "rahasia-lama").body.find("Nama pengguna atau kata sandi salah."),
              std::string::npos);

    const auto accepted = LogIn("kepala", "rahasia-lama");
    EXPECT_EQ(accepted.status, 303);
    EXPECT_EQ(accepted.Header("Location"), "/admin");
    const auto cookie = SessionCookie(accepted);
    ASSERT_FALSE(cookie.empty());
    const auto admin = GetWith("/admin", cookie);
    EXPECT_EQ(admin.status, 200);
    EXPECT_NE(admin.body.find("kepala"), std::string::npos);

    const auto logout = server_->Send("POST", "/logout", "", "", {{"Cookie", cookie}});
    EXPECT_EQ(logout.status, 303);
    EXPECT_EQ(logout.Header("Location"), "/admin/login");
    // The cookie taken from the logout reply must no longer open /admin.
    EXPECT_EQ(GetWith("/admin", SessionCookie(logout)).status, 303);
}

TEST_F(AdminTest, CredentialsAlsoComeAsJson) {
    // The same credentials as a JSON body also open a session.
    const auto reply = server_->Send("POST", "/login", kJsonType, R"({"username":"kepala","password":"rahasia-lama"})");
    EXPECT_EQ(reply.status, 303);
    EXPECT_FALSE(SessionCookie(reply).empty());
}

TEST_F(AdminTest, StudentListInAddressOrder) {
    const auto cookie = Session();
    const auto empty = GetWith("/admin/mahasiswa", cookie);
    EXPECT_EQ(empty.status, 200);
    EXPECT_NE(empty.body.find("Belum ada mahasiswa terdaftar."), std::string::npos);

    // Zaki is inserted first, yet ayu must be listed before zaki, and the angle brackets in the
    // name must come out escaped.
    db_->Run("INSERT INTO mahasiswa VALUES (1, 'zaki@kampus.ac.id', 'Zaki', 10, 1, 0),"
             "(2, 'ayu@kampus.ac.id', 'Ayu <Putri>', 20, 2, 1)");
    const auto list = GetWith("/admin/mahasiswa", cookie).body;
    const auto ayu = list.find("ayu@kampus.ac.id");
    const auto zaki = list.find("zaki@kampus.ac.id");
    ASSERT_NE(ayu, std::string::npos);
    ASSERT_NE(zaki, std::string::npos);
    EXPECT_LT(ayu, zaki);
    EXPECT_NE(list.find("Ayu &lt;Putri&gt;"), std::string::npos);
    EXPECT_EQ(list.find("Belum ada mahasiswa terdaftar."), std::string::npos);
}

TEST_F(AdminTest, NewPasswordStoresAFreshHashInEveryRow) {
    // A second administrator row shows that the change writes every row, not only the logged-in
    // one.
    db_->Run("INSERT INTO admin VALUES ('wakil', 'lain')");
    const auto cookie = Session();
    std::vector<std::string> previous;
    // Two rounds with the same new password: each must store argon2id hashes without the plain
    // text, differing from the previous round.
    for (int i = 0; i < 2; ++i) {
        const auto reply = server_->Send("POST", "/admin/password", kFormType, "admin.Password=sandi-baru-123",
                                         {{"Cookie", cookie}});
        EXPECT_EQ(reply.body, "Password admin berhasil diupdate");
        const auto stored = StoredPasswords();
        ASSERT_EQ(stored.size(), 2u);
        for (const auto& value : stored) {
            EXPECT_EQ(value.rfind("$argon2id$", 0), 0u) << value;
            EXPECT_EQ(value.find("sandi-baru"), std::string::npos);
        }
        EXPECT_NE(stored, previous);  // a fresh salt each time
        previous = stored;
    }
    // After the change the old password gets the form back (200) and the new one redirects (303).
    EXPECT_EQ(LogIn("kepala", "rahasia-lama").status, 200);
    EXPECT_EQ(LogIn("kepala", "sandi-baru-123").status, 303);
}

TEST_F(AdminTest, PlainPasswordIsAcceptedOnceThenStoredHashed) {
    // The plain stored password is accepted once and rewritten as an argon2id hash; later logins
    // check against the hash, where a shorter prefix of the password is refused.
    EXPECT_EQ(LogIn("kepala", "rahasia-lama").status, 303);
    const auto stored = StoredPasswords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(LogIn("kepala", "rahasia-lama").status, 303);
    EXPECT_EQ(LogIn("kepala", "rahasia-lam").status, 200);
}

TEST_F(AdminTest, EmptyPasswordNeverOpensTheSession) {
    // Even when the stored password is empty, an empty password gets the form back.
    db_->Run("UPDATE admin SET password = ''");
    EXPECT_EQ(LogIn("kepala", "").status, 200);
}

TEST_F(AdminTest, NoAdministratorRow) {
    db_->Run("DELETE FROM admin");
    // With no administrator row, neither an empty name nor the former credentials log in.
    EXPECT_EQ(LogIn("", "apa saja").status, 200);
    EXPECT_EQ(LogIn("kepala", "rahasia-lama").status, 200);
}

// Failures are counted per user name and per client address; behind a proxy the address comes
// from X-Forwarded-For, so one test client can speak for several.
TEST(AdminThrottle, FiveFailuresPerNameAndPerAddress) {
    if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
    ScratchDb db;
    db.Run("INSERT INTO admin VALUES ('kepala', 'rahasia-lama')");
    // With app.behind.proxy set, each request below picks its client address through
    // X-Forwarded-For.
    ServerWithDb server(db.Dsn(), {{"app.behind.proxy", "true"}});
    ASSERT_TRUE(server.Started());
    // The body is built without FormValue; every name and password used here is letters, digits
    // and dashes only.
    auto log_in = [&](const std::string& name, const std::string& password, const std::string& address) {
        return server.Send("POST", "/login", kFormType, "username=" + name + "&password=" + password,
                           {{"X-Forwarded-For", address}});
    };
    // One name from five addresses: the sixth check of that name is refused, even with the
    // right password, and computes no hash; other names go on.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log_in("kepala", "salah", "10.0.0." + std::to_string(i)).status, 200);
    const auto throttled = log_in("kepala", "rahasia-lama", "10.0.1.1");
    EXPECT_EQ(throttled.status, 429);
    EXPECT_NE(throttled.body.find("Tunggu beberapa menit"), std::string::npos);
    EXPECT_EQ(log_in("lain", "salah", "10.0.1.1").status, 200);

    // Five names from one address: the sixth check from there is refused whatever the name.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(log_in("nama" + std::to_string(i), "salah", "10.0.1.1").status, 200);
    EXPECT_EQ(log_in("lagi", "salah", "10.0.1.1").status, 429);
    // Another address is still served, so the limit holds per address.
    EXPECT_EQ(log_in("lagi", "salah", "10.0.1.2").status, 200);
}

// The pages are found by their routes: a deployment with other paths is sent to those.
TEST(AdminRoutes, RedirectsFollowTheDeploymentsRoutes) {
    if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
    ScratchDb db;
    db.Run("INSERT INTO admin VALUES ('kepala', 'rahasia-lama')");
    // The routes give the actions other paths, so the redirects must use /masuk and /dasbor
    // instead of /admin/login and /admin.
    ServerWithDb server(db.Dsn(), {},
                        "GET /masuk Login.Show\nPOST /masuk Login.Check\nGET /dasbor Admin.Index\n"
                        "GET /dasbor/mahasiswa Mahasiswa.Show\n",
                        true);
    ASSERT_TRUE(server.Started());
    // Without a session the student page redirects to this deployment's login path.
    EXPECT_EQ(server.Get("/dasbor/mahasiswa").Header("Location"), "/masuk");
    const auto accepted = server.Send("POST", "/masuk", kFormType, "username=kepala&password=rahasia-lama");
    EXPECT_EQ(accepted.status, 303);
    EXPECT_EQ(accepted.Header("Location"), "/dasbor");
}

}  // namespace
