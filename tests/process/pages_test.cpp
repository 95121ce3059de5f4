// How answers leave the running binary: exact result writing, error pages by request format and
// their plain-text fallback, static files, the self-check suite through the test runner, and
// template reloading while serving.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/process/sample_server.hpp"

namespace {

using namespace std::chrono_literals;
using sample_server::Describe;
using sample_server::Headers;
using sample_server::Overrides;
using sample_server::SampleServer;
using testing_support::HttpReply;
using testing_support::TempDeployment;

// The exact line from the sample routes file, spacing included. RemoveRoute finds it by plain text
// search, so any change to the sample's spacing fails the test that uses it.
constexpr const char* kIndexRoute = "GET     /                                       App.Index\n";
// This path is relative to the deployment root, as Write takes it. Paths built from Base() already
// start inside the quiz directory.
constexpr const char* kIndexTemplate = "quiz/app/views/App/Index.html";

// Binary mode keeps the bytes as stored, so lengths compare exactly with what the server sends.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Removes `line` from the deployment's routes file; fails the test when it is not there.
void RemoveRoute(const TempDeployment& deployment, const std::string& line) {
    // Base() is the application directory, while Write takes paths from the deployment root, which
    // is why quiz/ is added when writing back.
    const auto path = deployment.Base() / "conf" / "routes";
    auto routes = ReadFile(path);
    const auto at = routes.find(line);
    // A fatal failure here leaves only this helper. The caller goes on with the routes unchanged.
    ASSERT_NE(at, std::string::npos) << "sample routes changed: " << line;
    routes.erase(at, line.size());
    deployment.Write("quiz/conf/routes", routes);
}

// server_ runs the sample in dev mode, which the DevMode and test-runner checks below rely on.
class PagesTest : public sample_server::SampleServerSuite {};

// Result writing

TEST_F(PagesTest, PageIsSentWholeAndHeadGetsItsHeadersOnly) {
    const auto page = server_->Get("/");
    ASSERT_EQ(page.status, 200) << Describe(page);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    // Content-Length must equal the bytes received, so the page is sent whole.
    EXPECT_EQ(page.Header("Content-Length"), std::to_string(page.body.size()));
    EXPECT_NE(page.body.find("<title>Kuis Kampus"), std::string::npos);
    EXPECT_NE(page.body.find("Mode pengembangan aktif"), std::string::npos) << "DevMode is given to the template";
    // The page ends with the closing tag and a single line end, so nothing is appended after
    // rendering.
    EXPECT_EQ(page.body.substr(page.body.size() - 8), "</html>\n");

    const auto raw =
        testing_support::Exchange(server_->Port(), "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const auto head = testing_support::ParseReplies(raw, /*head=*/true);
    ASSERT_EQ(head.size(), 1u) << raw;
    EXPECT_EQ(head[0].status, 200);
    // HEAD must carry exactly the GET headers, Content-Length included.
    EXPECT_EQ(head[0].headers, page.headers);
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "") << "no body after the head";
}

TEST_F(PagesTest, TextAnswerIsTheMessageWithoutLineEnd) {
    const auto reply = server_->Get("/api/jenis-soal");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, "Koneksi database gagal");
    // The message is sent as is, without a trailing line end: 7 + 1 + 8 + 1 + 5 gives the 22
    // bytes.
    EXPECT_EQ(reply.Header("Content-Length"), "22");
}

TEST_F(PagesTest, JsonIsIndentedOnlyWhenPrettyIsSet) {
    // results.pretty false overrides the dev default of indented JSON.
    const SampleServer compact(Overrides{{"results.pretty", "false"}});
    ASSERT_TRUE(compact.Started()) << compact.Stderr();
    struct Row {
        const char* name;
        const SampleServer* server;
        std::string body;
    } rows[] = {
        {"pretty (dev)", server_.get(),
         "[\n  {\n    \"Name\": \"AppTest\",\n    \"Tests\": [\n      {\n        \"Name\": \"TestThatIndexPageWorks\"\n"
         "      }\n    ]\n  }\n]"},
        {"compact", &compact, R"([{"Name":"AppTest","Tests":[{"Name":"TestThatIndexPageWorks"}]}])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = row.server->Get("/@tests.list");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(reply.body, row.body);
        // The length equals the expected body, so nothing trails the JSON.
        EXPECT_EQ(reply.Header("Content-Length"), std::to_string(row.body.size()));
    }
}

// Error pages

TEST_F(PagesTest, ErrorPageFollowsTheRequestFormat) {
    struct Row {
        const char* target;
        const char* accept;  // nullptr: no Accept header
        int status;
        const char* content_type;
        std::string expected;  // held by the body
    } rows[] = {
        {"/nope?x=1", nullptr, 404, "text/html; charset=utf-8", "No matching route found: /nope?x=1</p>"},
        {"/nope?x=1", "*/*", 404, "text/html; charset=utf-8", "<h1>Not Found</h1>"},
        {"/nope?x=1", "text/html, application/json", 404, "text/html; charset=utf-8", "<h1>Not Found</h1>"},
        {"/nope?x=1", "application/json", 404, "application/json",
         "\"title\": \"Not Found\",\n  \"description\": \"No matching route found: /nope?x=1\""},
        {"/nope?x=1", "text/plain", 404, "text/plain; charset=utf-8", "Not Found\n\nNo matching route found: /nope?x=1"},
        {"/nope?x=1", "application/xml", 404, "application/xml", "No matching route found: /nope?x=1"},
        {"/nope.json", nullptr, 404, "application/json", "\"description\": \"No matching route found: /nope.json\""},
        {"/nope.TXT", "application/json", 404, "text/plain; charset=utf-8", "No matching route found: /nope.TXT"},
        {"/", "text/plain", 500, "text/plain; charset=utf-8", "Server Error\n\nTemplate App/Index.txt not found."},
        {"/", "application/xml", 500, "application/xml", "Template App/Index.xml not found."},
        {"/", "application/json", 500, "application/json", "\"description\": \"Template App/Index.json not found.\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.target) + " Accept: " + (row.accept ? row.accept : "(none)"));
        Headers headers;
        if (row.accept) headers.emplace_back("Accept", row.accept);
        const auto reply = server_->Get(row.target, headers);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(reply.Header("Content-Type"), row.content_type);
        EXPECT_NE(reply.body.find(row.expected), std::string::npos) << reply.body;
    }
}

TEST(PagesErrorFallback, PlainTextWhenTheErrorTemplateIsMissing) {
    TempDeployment deployment;
    // Only configuration and routes are written, with no views. Both App/Index and every error
    // template are therefore missing, leaving the plain-text fallback.
    deployment.Write("framework/conf/app.conf", "log.crit.output = stderr\n");
    const auto settings = sample_server::SampleSettings();
    std::string conf;
    for (const auto& [key, value] : settings) conf += key + " = " + value + "\n";
    deployment.Write("quiz/conf/app.conf", conf);
    // GET /gone answers 404 from the routes file itself, and its message is the fixed text seen in
    // the third row.
    deployment.Write("quiz/conf/routes", "GET / App.Index\nGET /gone 404\n");
    testing_support::RunningServer server(deployment);
    ASSERT_TRUE(server.Started()) << server.process().Stderr();

    // Appended after the first error when the error page itself could not be rendered.
    const std::string also = "\n\nAdditionally, an error occurred when rendering the error page:\n";
    struct Row {
        const char* target;
        const char* accept;
        int status;
        std::string body;
    } rows[] = {
        {"/nope?x=1", "application/json", 404,
         "Server Error:\nNot Found: No matching route found: /nope?x=1 Stack: " + also +
             "Template errors/404.json not found."},
        {"/", "", 500,
         "Server Error:\nServer Error: Template App/Index.html not found. Stack: " + also +
             "Template errors/500.html not found."},
        {"/gone", "text/plain", 404,
         "Server Error:\nNot Found: (intentionally) Stack: " + also + "Template errors/404.txt not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        Headers headers;
        // Here an empty string means no Accept header, unlike the nullptr used in the error-format
        // table.
        if (*row.accept) headers.emplace_back("Accept", row.accept);
        const auto reply = testing_support::Request(server.Port(), "GET", row.target, headers);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(reply.body, row.body);
    }
}

// Static files

TEST_F(PagesTest, StaticFilesAreServedOnlyFromTheirDirectory) {
    // Every way out of the public directory must give 404, whether the dot-dot and slash are
    // literal, percent-encoded singly or nested twice.
    struct Row {
        const char* target;
        int status;
        std::string expected;  // held by the body
    } rows[] = {
        {"/public/robots.txt", 200, "User-agent: *\nDisallow: /api/\nDisallow: /admin\n"},
        {"/public/../conf/app.conf", 404, ""},
        {"/public/%2e%2e/conf/app.conf", 404, ""},
        {"/public/..%2fconf%2fapp.conf", 404, ""},
        {"/public/%2e%2e%2f%2e%2e%2fquiz/conf/app.conf", 404, ""},
        {"/public/missing.txt", 404, "File not found"},
        {"/public/", 403, "Directory listing not allowed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        const auto reply = server_->Get(row.target, {{"Accept", "text/plain"}});
        EXPECT_EQ(reply.status, row.status) << Describe(reply);
        // An empty expected string matches at position 0, so the traversal rows check only the
        // status and the leak test.
        EXPECT_NE(reply.body.find(row.expected), std::string::npos) << reply.body;
        // The configuration holds this key, so finding it in any body would mean the file was
        // served.
        EXPECT_EQ(reply.body.find("app.secret"), std::string::npos) << "configuration leaked";
    }
    const auto robots = server_->Get("/public/robots.txt");
    EXPECT_EQ(robots.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(robots.Header("Content-Disposition"), "inline; filename=\"robots.txt\"");
    // The body is the file byte for byte.
    EXPECT_EQ(robots.body, ReadFile(server_->Deployment().Base() / "public" / "robots.txt"));

    // The icon path is answered from an SVG file. The type and file name reported come from that
    // file, not from the path asked for.
    const auto icon = server_->Get("/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.Header("Content-Type"), "image/svg+xml");
    EXPECT_EQ(icon.Header("Content-Disposition"), "inline; filename=\"favicon.svg\"");
}

// The self-check suite through the test runner

TEST_F(PagesTest, SelfCheckPassesOnTheSampleAndFailsWithoutTheIndexRoute) {
    // The callback removes the index route from the deployment before this server reads its
    // routes. GET / then gets 404, and the self-check test fails.
    const SampleServer without_index({}, "dev", [](const TempDeployment& d) { RemoveRoute(d, kIndexRoute); });
    ASSERT_TRUE(without_index.Started()) << without_index.Stderr();
    struct Row {
        const char* name;
        const SampleServer* server;
        bool passed;
        // The start of ErrorSummary. It is empty for the passing run, where any summary matches.
        std::string summary_start;
    } rows[] = {
        {"sample", server_.get(), true, ""},
        {"without GET /", &without_index, false, "Status: (expected) 200 != 404 (actual)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = row.server->Get("/@tests/AppTest/TestThatIndexPageWorks");
        ASSERT_EQ(reply.status, 200) << Describe(reply);
        EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_NE(reply.body.find("\"Name\": \"TestThatIndexPageWorks\""), std::string::npos) << reply.body;
        // The check covers both the field name and its value, so a missing Passed field also
        // fails.
        EXPECT_NE(reply.body.find(std::string("\"Passed\": ") + (row.passed ? "true" : "false")), std::string::npos)
            << reply.body;
        EXPECT_NE(reply.body.find("\"ErrorSummary\": \"" + row.summary_start), std::string::npos) << reply.body;
        // Before and After run around the test whatever its outcome.
        EXPECT_NE(row.server->Stderr().find("Set up\nTear down\n"), std::string::npos) << row.server->Stderr();
    }

    // An unknown test name is answered 404 with a message that names suite and test.
    const auto unknown = server_->Get("/@tests/AppTest/Nope", {{"Accept", "text/plain"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_NE(unknown.body.find("Test AppTest.Nope does not exist"), std::string::npos) << unknown.body;
}

TEST_F(PagesTest, AbsoluteFormTargetIsRoutedByItsPath) {
    // Only the path is routed: the scheme in any case, the host and port, and even https on a
    // plain connection are ignored, and the query does not hide the file.
    for (const std::string target : {"http://example.com/public/robots.txt", "HTTP://127.0.0.1:1/public/robots.txt?x=1",
                                     "https://example.com/public/robots.txt"}) {
        SCOPED_TRACE(target);
        auto replies = testing_support::ParseReplies(testing_support::Exchange(
            server_->Port(), "GET " + target + " HTTP/1.1\r\nHost: example.com\r\nConnection: close\r\n\r\n"));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].status, 200) << Describe(replies[0]);
        EXPECT_EQ(replies[0].body, server_->Get("/public/robots.txt").body);
    }
}

TEST_F(PagesTest, TestRunnerExistsOnlyInDevMode) {
    // In prod mode the test-runner paths are not routed, so each falls to the routing 404.
    const SampleServer prod({}, "prod");
    ASSERT_TRUE(prod.Started()) << prod.Stderr();
    const std::string announcement = "Go to /@tests to run the tests.";
    // Only the dev server announces the test runner at start.
    EXPECT_NE(server_->Stdout().find(announcement), std::string::npos) << server_->Stdout();
    EXPECT_EQ(prod.Stdout().find(announcement), std::string::npos) << prod.Stdout();

    for (const char* target : {"/@tests", "/@tests.list", "/@tests/AppTest", "/@tests/AppTest/TestThatIndexPageWorks"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(server_->Get(target).status, 200);
        const auto reply = prod.Get(target, {{"Accept", "text/plain"}});
        EXPECT_EQ(reply.status, 404);
        EXPECT_NE(reply.body.find(std::string("No matching route found: ") + target), std::string::npos) << reply.body;
    }
    const auto page = prod.Get("/");
    EXPECT_EQ(page.status, 200);
    // The same template is rendered, with DevMode now false.
    EXPECT_EQ(page.body.find("Mode pengembangan aktif"), std::string::npos) << "DevMode is false in prod";
}

// Templates and routes while serving

TEST(PagesWatch, TemplateChangesShowWhileWatchingAndRoutesOnlyAtStart) {
    struct Row {
        const char* name;
        sample_server::Overrides settings;
        bool reloads;
    } rows[] = {
        {"watching", {}, true},
        {"not watching", {{"watch", "false"}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SampleServer server(row.settings);
        ASSERT_TRUE(server.Started()) << server.Stderr();
        ASSERT_NE(server.Get("/").body.find("Kuis Kampus"), std::string::npos);

        // The template change and a new route are written together, but only the template may take
        // effect.
        server.Deployment().Write(kIndexTemplate, "<p>Halaman baru {{RunMode}}</p>");
        auto routes = ReadFile(server.Deployment().Base() / "conf" / "routes");
        server.Deployment().Write("quiz/conf/routes", routes + "GET /baru App.Index\n");

        // A watching server gets two seconds to reload. A server that is not watching is still
        // given 500 ms, so a late reload would be caught.
        const auto deadline = std::chrono::steady_clock::now() + (row.reloads ? 2s : 500ms);
        HttpReply page;
        do {
            page = server.Get("/");
            if (page.body.find("Halaman baru") != std::string::npos) break;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        EXPECT_EQ(page.status, 200);
        if (row.reloads) {
            // The whole body is the new template, with {{RunMode}} rendered as this server's run
            // mode.
            EXPECT_EQ(page.body, "<p>Halaman baru dev</p>");
        } else {
            EXPECT_NE(page.body.find("Kuis Kampus"), std::string::npos) << page.body;
        }
        // Even the watching server ignores the new route.
        EXPECT_EQ(server.Get("/baru").status, 404) << "routes are read at start only";
        if (!row.reloads) continue;

        // A broken template answers 500 until it is mended; serving goes on.
        server.Deployment().Write(kIndexTemplate, "<p>{{#terbuka}} rusak</p>");
        int status = 0;
        // Polls without pausing until the broken template gives 500 or two seconds pass.
        for (auto until = std::chrono::steady_clock::now() + 2s; status != 500 && std::chrono::steady_clock::now() < until;) {
            status = server.Get("/").status;
        }
        EXPECT_EQ(status, 500);
        server.Deployment().Write(kIndexTemplate, "<p>Diperbaiki</p>");
        // Keeps asking until a 200 comes back, which shows the server recovers from the broken
        // template without a restart.
        for (auto until = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < until;) {
            page = server.Get("/");
            if (page.status == 200) break;
        }
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.body, "<p>Diperbaiki</p>");
    }
}

}  // namespace
