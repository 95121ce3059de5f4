/*
 * Tests WriteResult, which turns a Result into the response held by a Context: text, JSON, a page,
 * an error, a file or a redirect. The WriteTest fixture builds an AppState in prod mode with a
 * small mime table, controller App with three actions and templates from a fresh temporary
 * directory. Write builds a GET request routed to App, applies locale, view values and a preset
 * status, and returns the response. The tests check status precedence, content types and template
 * lookup by action, format and locale. They also cover error pages with their plain-text fallback
 * and the templates deployed with the framework.
 */
#include "mvc/results/write.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/startup/environment.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc {
namespace {

// Expected Content-Type values are compared as whole header strings, charset suffix included.
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// One request to write a result for.
// Every member has a default initializer, so designated initializers may leave any out.
struct Call {
    std::string target = "/";
    std::string accept{};  // empty: no Accept header
    std::string locale{};
    // 0 leaves the response status unset before WriteResult runs.
    int preset_status = 0;
    ViewValues view{};
    std::string action = "Index";
};

// An application with templates of its own and the controller App (Index, Show, Plain).
class WriteTest : public ::testing::Test {
protected:
    WriteTest() {
        env_.settings.run_mode = "prod";
        for (const auto& [extension, type] : {std::pair{"html", "text/html"}, {"json", "application/json"},
                                              {"xml", "application/xml"}, {"png", "image/png"},
                                              {"txt", "text/plain"}}) {
            // The fixture uses its own mime table, so only these five extensions are known unless
            // a test replaces it.
            app_.mime_types.Set(extension, type);
        }
        ControllerDesc controller{"App", {}};
        controller.actions.push_back({"Index", {}, {}});
        controller.actions.push_back({"Show", {}, {}});
        controller.actions.push_back({"Plain", {}, {}});
        app_.actions.Add(std::move(controller));
        // Starts with an empty template directory, so every page lookup fails until a test
        // supplies files.
        UseTemplates({});
    }

    void UseTemplates(const std::map<std::string, std::string>& files) {
        // Files must be written before the store is built and loaded. The previous directory is
        // released when views_ is replaced.
        views_ = std::make_unique<test::TempDir>();
        for (const auto& [name, text] : files) views_->Write(name, text);
        app_.templates = std::make_unique<templates::TemplateStore>(std::vector{views_->Path()});
        app_.templates->Load();
    }

    http::Response Write(const Result& result, const Call& call = {}) {
        http::Request request;
        request.method = "GET";
        http::SplitTarget(call.target, request);
        if (!call.accept.empty()) request.headers.Add("Accept", call.accept);
        Context cx(request, app_);
        // The route is set as a router would, so page results find templates by controller and
        // action. Only App is registered, and its pointer is used without a check.
        cx.route.controller = app_.actions.FindController("App");
        cx.route.action = cx.route.controller->Find(call.action);
        cx.locale = call.locale;
        cx.view = call.view;
        cx.response.status = call.preset_status;
        WriteResult(result, cx);
        return cx.response;
    }

    static std::string ContentType(const http::Response& response) {
        return std::string(response.headers.Value("Content-Type"));
    }

    startup::Environment env_;
    // Declared after env_ because it is built from it, so this member order must stay.
    AppState app_{env_};
    std::unique_ptr<test::TempDir> views_;
};

TEST_F(WriteTest, TextIsTheMessageExactly) {
    struct Row {
        std::string body;
        int result_status;
        int preset_status;
        int status;
    };
    // A nonzero result status overrides a preset one (403 over 201). A zero result status keeps
    // the preset, or 200 when none is set.
    const Row rows[] = {
        {"Koneksi database gagal", 0, 0, 200},
        {"Berhasil\n", 0, 0, 200},
        {"", 0, 0, 200},
        {"dibuat", 0, 201, 201},
        {"ditolak", 403, 201, 403},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        const auto response = Write(TextResult{row.body, row.result_status}, {.preset_status = row.preset_status});
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(ContentType(response), kText);
        EXPECT_EQ(response.body, row.body);
        // WriteResult adds no Content-Length for text.
        EXPECT_FALSE(response.headers.Has("Content-Length"));
    }
}

void TwoRecords(json::Writer& w) {
    w.BeginArray();
    for (int id : {1, 2}) {
        w.BeginObject();
        w.Key("ID");
        w.Int(id);
        w.Key("Nama");
        w.String(id == 1 ? "Ani" : "Budi");
        w.EndObject();
    }
    w.EndArray();
}

void EmptyContainers(json::Writer& w) {
    w.BeginObject();
    w.Key("list");
    w.BeginArray();
    w.EndArray();
    w.Key("object");
    w.BeginObject();
    w.EndObject();
    w.EndObject();
}

TEST_F(WriteTest, JsonIsCompactOrPretty) {
    struct Row {
        const char* name;
        bool pretty;
        std::function<void(json::Writer&)> emit;
        std::string body;
    };
    const Row rows[] = {
        {"compact list", false, TwoRecords, R"([{"ID":1,"Nama":"Ani"},{"ID":2,"Nama":"Budi"}])"},
        {"pretty list", true, TwoRecords,
         "[\n  {\n    \"ID\": 1,\n    \"Nama\": \"Ani\"\n  },\n  {\n    \"ID\": 2,\n    \"Nama\": \"Budi\"\n  }\n]"},
        {"compact empty", false, EmptyContainers, R"({"list":[],"object":{}})"},
        {"pretty empty", true, EmptyContainers, "{\n  \"list\": [],\n  \"object\": {}\n}"},
        {"number", true, [](json::Writer& w) { w.Int(-1); }, "-1"},
        {"flag", false, [](json::Writer& w) { w.Bool(false); }, "false"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The pretty setting is read at write time, so changing env_ between rows takes effect.
        // Pretty output indents two spaces and keeps empty containers as [] and {}.
        env_.settings.results_pretty = row.pretty;
        const auto response = Write(Json(row.emit));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(ContentType(response), kJson);
        EXPECT_EQ(response.body, row.body);
    }
}

// Template names match without regard to case. The format picks the extension, and the locale
// picks a ".id" variant when one exists. Otherwise the plain name is used, as in the "/x.xml" row
// with locale "id".
TEST_F(WriteTest, PageTemplateFollowsActionFormatAndLocale) {
    UseTemplates({
        {"app/index.html", "index html"},
        {"APP/Index.xml", "index xml"},
        {"App/Index.html.id", "index html id"},
        {"errors/500.html", "500 page: {{Error.Description}}"},
    });
    struct Row {
        Call call;
        int status;
        std::string type;
        std::string body;
    };
    // Pages are HTML whatever the format; error pages take the type of their own format.
    const Row rows[] = {
        {{}, 200, kHtml, "index html"},
        {{.target = "/beranda.XML"}, 200, kHtml, "index xml"},
        {{.accept = "text/xml"}, 200, kHtml, "index xml"},
        {{.locale = "id"}, 200, kHtml, "index html id"},
        {{.target = "/x.xml", .locale = "id"}, 200, kHtml, "index xml"},  // no xml variant for id
        {{.locale = "en"}, 200, kHtml, "index html"},
        {{.preset_status = 202}, 202, kHtml, "index html"},
        {{.target = "/x.txt"}, 500, kText,
         "Server Error:\nServer Error: Template App/Index.txt not found. Stack: \n\n"
         "Additionally, an error occurred when rendering the error page:\nTemplate errors/500.txt not found."},
        {{.action = "Show"}, 500, kHtml, "500 page: Template App/Show.html not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.call.target + " " + row.call.accept + " " + row.call.locale + " " + row.call.action);
        const auto response = Write(PageResult{}, row.call);
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(ContentType(response), row.type);
        EXPECT_EQ(response.body, row.body);
    }
}

TEST_F(WriteTest, MissingPageTemplateForAJsonClient) {
    // A JSON client needs a json page template. With none, errors/500.json renders; its triple
    // braces insert TitleJson, already a quoted JSON string, without HTML escaping.
    UseTemplates({{"App/Index.html", "page"}, {"errors/500.json", R"({"title": {{{Error.TitleJson}}}})"}});
    auto response = Write(PageResult{}, {.accept = "application/json"});
    EXPECT_EQ(response.status, 500);
    // The type comes from the mime table without a charset suffix.
    EXPECT_EQ(ContentType(response), "application/json");
    EXPECT_EQ(response.body, R"({"title": "Server Error"})");
}

TEST_F(WriteTest, PageReceivesTheStandardViewValues) {
    UseTemplates({{"App/Index.html",
                   "{{_controller}}|{{RunMode}}|{{#DevMode}}dev{{/DevMode}}{{^DevMode}}prod{{/DevMode}}|"
                   "{{currentLocale}}|{{session.user}}|{{flash.notice}}|{{errors.Kode.Message}}|"
                   "{{errors.Nama.Key}}|{{greeting}}|{{RunMode}}"}});
    // dev_mode is set while run_mode stays "prod", and the expected body shows both values at
    // once.
    env_.settings.dev_mode = true;
    http::Request request;
    http::SplitTarget("/", request);
    Context cx(request, app_);
    cx.route.controller = app_.actions.FindController("App");
    cx.route.action = cx.route.controller->Find("Index");
    cx.locale = "id-ID";
    cx.session["user"] = "ani";
    cx.flash_in["notice"] = "tersimpan";
    cx.validation.Add("Kode", "Kode tidak boleh kosong");
    // Only the first message added for a key appears under errors.
    cx.validation.Add("Kode", "second message is not shown");
    cx.validation.Add("Nama", "Nama tidak boleh kosong");
    cx.view["greeting"] = "Halo";
    WriteResult(PageResult{}, cx);
    EXPECT_EQ(cx.response.body, "App|prod|dev|id-ID|ani|tersimpan|Kode tidak boleh kosong|Nama|Halo|prod");
}

TEST_F(WriteTest, ExplicitTemplateNameAndRenderErrors) {
    UseTemplates({{"static/folder-view.html", "listing {{count}}"},
                  {"App/Broken.html", "{{#open}} never closed"},
                  {"App/Partial.html", "{{> nowhere.html}}"},
                  {"errors/500.html", "{{Error.Title}}: {{Error.Description}}"}});
    // An explicit template name is also matched without regard to case.
    auto listing = Write(PageResult{"Static/Folder-View.html"}, {.view = {{"count", 3}}});
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body, "listing 3");

    auto broken = Write(PageResult{"App/Broken.html"});
    EXPECT_EQ(broken.status, 500);
    // Render failures go through errors/500.html, which here renders "Server Error" as the title
    // and the failure as the description.
    EXPECT_TRUE(broken.body.starts_with("Server Error: Template App/Broken.html: ")) << broken.body;

    auto partial = Write(PageResult{"App/Partial.html"});
    EXPECT_EQ(partial.status, 500);
    EXPECT_EQ(partial.body, "Server Error: Template App/Partial.html: partial nowhere.html not found");
}

TEST_F(WriteTest, ErrorPageTakesTheTemplateOfStatusAndFormat) {
    UseTemplates({
        {"errors/404.html", "<p>{{Error.Title}}: {{Error.Description}}</p>"},
        {"errors/404.json", R"({"title": {{{Error.TitleJson}}}, "description": {{{Error.DescriptionJson}}}})"},
        {"errors/403.xml", "<error>{{Error.Description}}</error>"},
        {"errors/500.txt", "{{{Error.Title}}}\n{{{Error.Description}}}"},
    });
    // The table is replaced so xml maps to text/xml, which then appears with the charset suffix in
    // the 403 row.
    app_.mime_types = MimeTypes();
    app_.mime_types.Set("html", "text/html");
    app_.mime_types.Set("json", "application/json");
    app_.mime_types.Set("xml", "text/xml");
    struct Row {
        Result result;
        Call call;
        int status;
        std::string type;
        std::string body;
    };
    const Row rows[] = {
        {NotFound("No matching route found: /nope?a=<b>"), {}, 404, kHtml,
         "<p>Not Found: No matching route found: /nope?a=&lt;b&gt;</p>"},
        {NotFound("say \"hi\" <now>"), {.accept = "application/json"}, 404, "application/json",
         R"({"title": "Not Found", "description": "say \"hi\" \u003cnow\u003e"})"},
        {Forbidden("Directory listing not allowed"), {.target = "/files.xml"}, 403, "text/xml; charset=utf-8",
         "<error>Directory listing not allowed</error>"},
        {Error(500, "Runtime Panic", "a < b"), {.accept = "text/plain"}, 500, "text/plain", "Runtime Panic\na < b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        const auto response = Write(row.result, row.call);
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(ContentType(response), row.type);
        EXPECT_EQ(response.body, row.body);
    }
}

TEST_F(WriteTest, ErrorPageFallsBackToPlainText) {
    // A broken errors/500.html makes any 500 that reaches it fall back to plain text, while other
    // statuses and formats just miss their templates.
    UseTemplates({{"errors/500.html", "{{#open}} never closed"}});
    ErrorInfo fault;
    fault.status = 500;
    fault.title = "Runtime Panic";
    fault.description = "division by zero";
    struct Row {
        Result result;
        Call call;
        int status;
        std::string body;
    };
    const Row rows[] = {
        {NotFound("No matching route found: /nope"), {.accept = "application/json"}, 404,
         "Server Error:\nNot Found: No matching route found: /nope Stack: \n\n"
         "Additionally, an error occurred when rendering the error page:\nTemplate errors/404.json not found."},
        {NotFound("(intentionally)"), {}, 404,
         "Server Error:\nNot Found: (intentionally) Stack: \n\n"
         "Additionally, an error occurred when rendering the error page:\nTemplate errors/404.html not found."},
        {ErrorResult{fault}, {.accept = "text/plain"}, 500,
         "Server Error:\nRuntime Panic: division by zero Stack: \n\n"
         "Additionally, an error occurred when rendering the error page:\nTemplate errors/500.txt not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        const auto response = Write(row.result, row.call);
        EXPECT_EQ(response.status, row.status);
        EXPECT_EQ(ContentType(response), kText);
        EXPECT_EQ(response.body, row.body);
    }

    // With no Accept header the html template is chosen, so its parse error, not a missing file,
    // is appended after this prefix.
    const auto broken = Write(ErrorResult{fault});
    EXPECT_EQ(broken.status, 500);
    const std::string head =
        "Server Error:\nRuntime Panic: division by zero Stack: \n\n"
        "Additionally, an error occurred when rendering the error page:\nTemplate errors/500.html: ";
    EXPECT_TRUE(broken.body.starts_with(head)) << broken.body;
}

TEST_F(WriteTest, ErrorValueCarriesTheTextsAndTheRoutes) {
    UseTemplates({{"errors/500.html",
                   "{{Error.Status}} {{Error.Title}}: {{Error.Description}} {{{Error.TitleJson}}} "
                   "{{#Routes}}{{Method}} {{Path}} {{Action}};{{/Routes}}"}});
    const auto response = Write(Error(500, "Runtime Panic", "boom \"x\""));
    // Description is HTML-escaped and TitleJson arrives quoted. The Routes section renders nothing
    // here, leaving the trailing space.
    EXPECT_EQ(response.body, "500 Runtime Panic: boom &quot;x&quot; \"Runtime Panic\" ");
}

TEST_F(WriteTest, FileIsSentInlineWithItsType) {
    test::TempDir files;
    const std::string png("\x89PNG\r\n\x1a\n\0bytes", 13);
    struct Row {
        std::string name;
        std::string bytes;
        std::string type;
    };
    // The type follows the extension without regard to case, and text types gain the charset
    // suffix. An unknown or missing extension gives application/octet-stream.
    const Row rows[] = {
        {"logo.PNG", png, "image/png"},
        {"notes.txt", "catatan", "text/plain; charset=utf-8"},
        {"data.bin2", "raw", "application/octet-stream"},
        {"no-extension", "", "application/octet-stream"},
        {"say \"hi\".txt", "hi", "text/plain; charset=utf-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = files.Write(row.name, row.bytes);
        const auto response = Write(File(path));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, row.bytes);
        EXPECT_EQ(ContentType(response), row.type);
        std::string quoted = row.name;
        // In the Content-Disposition filename, embedded quotes are escaped with backslashes.
        if (row.name == "say \"hi\".txt") quoted = "say \\\"hi\\\".txt";
        EXPECT_EQ(response.headers.Value("Content-Disposition"), "inline; filename=\"" + quoted + "\"");
    }
}

TEST_F(WriteTest, MissingFileIsNotFound) {
    test::TempDir files;
    // A directory counts as not found just like a missing file, and no Content-Disposition is set.
    for (const auto& path : {files.Path() / "absent.txt", files.Path()}) {
        SCOPED_TRACE(path.string());
        const auto response = Write(File(path));
        EXPECT_EQ(response.status, 404);
        EXPECT_EQ(response.body,
                  "Server Error:\nNot Found: File not found Stack: \n\n"
                  "Additionally, an error occurred when rendering the error page:\nTemplate errors/404.html not found.");
        EXPECT_FALSE(response.headers.Has("Content-Disposition"));
    }
}

TEST_F(WriteTest, RedirectSetsLocation) {
    // Redirect defaults to 302 with an empty body, while RedirectResult takes an explicit status.
    auto found = Write(Redirect("/static/"));
    EXPECT_EQ(found.status, 302);
    EXPECT_EQ(found.headers.Value("Location"), "/static/");
    EXPECT_EQ(found.body, "");

    auto moved = Write(RedirectResult{"/new", 301});
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.headers.Value("Location"), "/new");
}

TEST_F(WriteTest, AFaultWhileWritingBecomesTheServerErrorPage) {
    // An exception thrown while emitting JSON becomes a 500 "Runtime Panic" carrying the exception
    // message.
    auto response = Write(Json([](json::Writer&) { throw std::runtime_error("record unreadable"); }));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(ContentType(response), kText);
    EXPECT_EQ(response.body,
              "Server Error:\nRuntime Panic: record unreadable Stack: \n\n"
              "Additionally, an error occurred when rendering the error page:\nTemplate errors/500.html not found.");
}

TEST_F(WriteTest, ExistingHeadersAreKept) {
    http::Request request;
    http::SplitTarget("/", request);
    Context cx(request, app_);
    cx.response.headers.Add("X-Frame-Options", "SAMEORIGIN");
    // This earlier Content-Type is replaced rather than duplicated, while unrelated headers stay.
    cx.response.headers.Add("Content-Type", "text/html");
    WriteResult(Text("ok"), cx);
    EXPECT_EQ(cx.response.headers.Value("X-Frame-Options"), "SAMEORIGIN");
    EXPECT_EQ(cx.response.headers.All("Content-Type").size(), 1u);
    EXPECT_EQ(ContentType(cx.response), kText);
}

// The error templates deployed with the framework, rendered for every status and format.
class DeployedErrorPagesTest : public WriteTest {
protected:
    DeployedErrorPagesTest() {
        // Loads the deployed templates and mime config relative to this source file, replacing the
        // fixture's own.
        const auto dir = std::filesystem::path(__FILE__).parent_path() / "../../../deploy/framework/templates";
        app_.templates = std::make_unique<templates::TemplateStore>(std::vector{dir});
        app_.templates->Load();
        app_.mime_types = MimeTypes::Load(dir / "../conf/mime-types.conf");
    }

    // Title and description hold characters each format must escape: quotes, an ampersand, angle
    // brackets, a newline, a backslash and U+2028.
    ErrorInfo Tricky(int status) {
        ErrorInfo error;
        error.status = status;
        error.title = "Judul \"kutip\" & <tag>";
        error.description = "baris satu\nbaris dua \\ \u2028 selesai";
        return error;
    }
};

TEST_F(DeployedErrorPagesTest, EveryStatusAndFormatRenders) {
    struct Format {
        std::string accept;
        std::string type;
    };
    const Format formats[] = {{"text/html", kHtml},
                              {"application/json", "application/json"},
                              {"application/xml", "application/xml"},
                              {"text/plain", kText}};
    for (int status : {403, 404, 500}) {
        for (const auto& format : formats) {
            SCOPED_TRACE(std::to_string(status) + " " + format.accept);
            const auto error = Tricky(status);
            const auto response = Write(ErrorResult{error}, {.accept = format.accept});
            EXPECT_EQ(response.status, status);
            EXPECT_EQ(ContentType(response), format.type);
            // A body starting with "Server Error:" would mean the plain-text fallback ran instead
            // of the deployed template.
            EXPECT_FALSE(response.body.starts_with("Server Error:")) << response.body;
            if (format.accept == "application/json") {
                // Parsing with nlohmann shows the escaped strings read back to the exact
                // originals.
                const auto parsed = nlohmann::json::parse(response.body);
                EXPECT_EQ(parsed.at("title"), error.title);
                EXPECT_EQ(parsed.at("description"), error.description);
            } else if (format.accept == "text/plain") {
                // The text page is the raw title, a blank line, the description and a final
                // newline.
                EXPECT_EQ(response.body, error.title + "\n\n" + error.description + "\n");
            } else {
                EXPECT_NE(response.body.find("Judul &quot;kutip&quot; &amp; &lt;tag&gt;"), std::string::npos)
                    << response.body;
            }
        }
    }
}

TEST_F(DeployedErrorPagesTest, DevModeShowsTheSamePage) {
    env_.settings.dev_mode = false;
    const auto prod = Write(ErrorResult{Tricky(500)});
    env_.settings.dev_mode = true;
    const auto dev = Write(ErrorResult{Tricky(500)});
    EXPECT_EQ(dev.body, prod.body);
    // Dev mode must render the same 500 page with no "details" section.
    EXPECT_EQ(dev.body.find("details"), std::string::npos) << dev.body;
}

}  // namespace
}  // namespace mvc
