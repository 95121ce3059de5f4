/*
 * Tests TemplateStore. Load reads templates from a list of directories, where earlier directories
 * win, names match without regard to case, and hidden files and directories are skipped. Render
 * returns a status and either the output or an error message, and Exists reports whether a name
 * was loaded. Every template is also a partial under its own name. After Watch, a watcher thread
 * notices file changes, and each ReloadIfChanged call applies them, returning an error message or
 * nullopt.
 */
#include "mvc/templates/template_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/mvc/support/temp_dir.hpp"

namespace mvc::templates {
namespace {

using Status = Rendered::Status;

// Calls `attempt` until it reports success or a few seconds have passed: the watcher thread
// sees file changes a moment after they happen.
bool Eventually(const std::function<bool()>& attempt) {
    // One more attempt after the deadline gives a slow watcher a last chance before the check
    // fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (attempt()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return attempt();
}

TEST(TemplateStore, RendersByNameWithoutRegardToCase) {
    test::TempDir views, framework;
    views.Write("App/Index.html", "views {{name}}");
    views.Write("shared/Page.html", "nested");
    framework.Write("app/index.html", "framework copy");
    framework.Write("errors/404.html", "missing");
    framework.Write(".hidden.html", "hidden");
    framework.Write(".git/config.html", "hidden too");
    // The third directory does not exist, and loading still succeeds; "app/index.html" in the
    // framework directory loses to "App/Index.html" in views.
    TemplateStore store({views.Path(), framework.Path(), views.Path() / "absent"});
    store.Load();

    struct Row {
        std::string name;
        Status status;
        std::string text;
    };
    const Row rows[] = {
        {"App/Index.html", Status::kOk, "views Budi"},  // the first directory wins
        {"APP/INDEX.HTML", Status::kOk, "views Budi"},
        {"shared/page.html", Status::kOk, "nested"},
        {"Errors/404.HTML", Status::kOk, "missing"},
        {"App/Index.json", Status::kNotFound, "Template App/Index.json not found."},
        {".hidden.html", Status::kNotFound, "Template .hidden.html not found."},
        {".git/config.html", Status::kNotFound, "Template .git/config.html not found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto rendered = store.Render(row.name, {{"name", "Budi"}});
        EXPECT_EQ(rendered.status, row.status);
        EXPECT_EQ(rendered.text, row.text);
        // Here Exists matches a successful render. The compile-error test shows a loaded template
        // can exist and still fail to render.
        EXPECT_EQ(store.Exists(row.name), row.status == Status::kOk);
    }
}

TEST(TemplateStore, HandsViewValuesToTheTemplate) {
    test::TempDir dir;
    struct Row {
        std::string source;
        ViewValues values;
        std::string expected;
    };
    // Double braces HTML-escape the value and triple braces do not. False, a null ViewValue, a
    // missing name and an empty list all take the inverted section. Dotted names and object
    // sections reach into an Object.
    const Row rows[] = {
        {"{{text}}", {{"text", "a < b & \"c\""}}, "a &lt; b &amp; &quot;c&quot;"},
        {"{{{text}}}", {{"text", "a < b"}}, "a < b"},
        {"{{#flag}}yes{{/flag}}{{^flag}}no{{/flag}}", {{"flag", true}}, "yes"},
        {"{{#flag}}yes{{/flag}}{{^flag}}no{{/flag}}", {{"flag", false}}, "no"},
        {"{{#flag}}yes{{/flag}}{{^flag}}no{{/flag}}", {{"flag", ViewValue()}}, "no"},
        {"{{#flag}}yes{{/flag}}{{^flag}}no{{/flag}}", {}, "no"},
        {"{{count}}", {{"count", std::int64_t{-42}}}, "-42"},
        {"{{#items}}[{{.}}]{{/items}}", {{"items", ViewValue::List{"a", "b"}}}, "[a][b]"},
        {"{{#items}}x{{/items}}{{^items}}empty{{/items}}", {{"items", ViewValue::List{}}}, "empty"},
        {"{{user.Nama}}/{{user.Kode}}", {{"user", ViewValue::Object{{"Nama", "Ani"}, {"Kode", "IF1"}}}}, "Ani/IF1"},
        {"{{#user}}{{Nama}}{{/user}}", {{"user", ViewValue::Object{{"Nama", "Ani"}}}}, "Ani"},
        {"{{absent}}.", {}, "."},
    };
    int i = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        // Each row gets its own file and a fresh store; i++ on the render line keeps the name
        // rendered equal to the name written here.
        dir.Write("t" + std::to_string(i) + ".txt", row.source);
        TemplateStore store({dir.Path()});
        store.Load();
        const auto rendered = store.Render("t" + std::to_string(i++) + ".txt", row.values);
        EXPECT_EQ(rendered.status, Status::kOk) << rendered.text;
        EXPECT_EQ(rendered.text, row.expected);
    }
}

// Partial names match without regard to case. A missing partial makes the whole render an error. A
// self-including template stops with a "nested too deeply" error.
TEST(TemplateStore, EveryTemplateIsAPartialByItsName) {
    test::TempDir dir;
    dir.Write("layout/Header.html", "<h1>{{title}}</h1>");
    dir.Write("App/Index.html", "{{> LAYOUT/header.html}}<p>body</p>");
    dir.Write("App/Missing.html", "a{{> layout/nothing.html}}b");
    dir.Write("App/Loop.html", "x{{> app/loop.html}}");
    TemplateStore store({dir.Path()});
    store.Load();

    auto page = store.Render("App/Index.html", {{"title", "Kuis"}});
    EXPECT_EQ(page.status, Status::kOk);
    EXPECT_EQ(page.text, "<h1>Kuis</h1><p>body</p>");

    auto missing = store.Render("App/Missing.html", {});
    EXPECT_EQ(missing.status, Status::kError);
    EXPECT_EQ(missing.text, "Template App/Missing.html: partial layout/nothing.html not found");

    // A template that includes itself ends with an error instead of exhausting the stack.
    auto loop = store.Render("App/Loop.html", {});
    EXPECT_EQ(loop.status, Status::kError);
    EXPECT_EQ(loop.text, "Template App/Loop.html: partials nested too deeply at app/loop.html");
}

// A compile error is kept with its template: the name still exists, other templates still render,
// and a template that uses it as a partial also fails.
TEST(TemplateStore, RemembersCompileErrorsPerTemplate) {
    test::TempDir dir;
    dir.Write("Broken.html", "{{#open}} never closed");
    dir.Write("Fine.html", "fine");
    dir.Write("UsesBroken.html", "{{> broken.html}}");
    TemplateStore store({dir.Path()});
    store.Load();

    const auto broken = store.Render("broken.html", {});
    EXPECT_EQ(broken.status, Status::kError);
    EXPECT_TRUE(broken.text.starts_with("Template Broken.html: ")) << broken.text;
    EXPECT_NE(broken.text.find("open"), std::string::npos) << broken.text;
    EXPECT_TRUE(store.Exists("Broken.html"));

    EXPECT_EQ(store.Render("Fine.html", {}).text, "fine");
    const auto user = store.Render("UsesBroken.html", {});
    EXPECT_EQ(user.status, Status::kError);
    EXPECT_TRUE(user.text.starts_with("Template UsesBroken.html: ")) << user.text;
}

TEST(TemplateStore, ReloadsWhatChangedWhileWatching) {
    test::TempDir dir;
    dir.Write("App/Index.html", "old");
    TemplateStore store({dir.Path()});
    store.Load();
    store.Watch();
    EXPECT_EQ(store.ReloadIfChanged(), std::nullopt);  // nothing changed yet

    dir.Write("App/Index.html", "new {{name}}");
    EXPECT_TRUE(Eventually([&] {
        // The new text reads fine, so each reload here must report no error.
        EXPECT_EQ(store.ReloadIfChanged(), std::nullopt);
        return store.Render("App/Index.html", {{"name", "Budi"}}).text == "new Budi";
    }));

    // Directories created after Watch are watched too.
    dir.Write("Later/Page.html", "first");
    // The comma operator calls ReloadIfChanged for its effect and returns only Exists.
    ASSERT_TRUE(Eventually([&] { return store.ReloadIfChanged(), store.Exists("later/page.html"); }));
    dir.Write("Later/Page.html", "second");
    EXPECT_TRUE(Eventually([&] { return store.ReloadIfChanged(), store.Render("Later/Page.html", {}).text == "second"; }));

    std::filesystem::remove(dir.Path() / "App/Index.html");
    EXPECT_TRUE(Eventually([&] { return store.ReloadIfChanged(), !store.Exists("App/Index.html"); }));
}

// Without Watch nothing notices the change, so even after 100 ms the old text is served.
TEST(TemplateStore, WithoutWatchingNothingReloads) {
    test::TempDir dir;
    dir.Write("Page.html", "old");
    TemplateStore store({dir.Path()});
    store.Load();
    dir.Write("Page.html", "new");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(store.ReloadIfChanged(), std::nullopt);
    EXPECT_EQ(store.Render("Page.html", {}).text, "old");
}

TEST(TemplateStore, AFailedReloadKeepsTheOldTemplatesAndIsRetried) {
    test::TempDir dir;
    dir.Write("Page.html", "old");
    TemplateStore store({dir.Path()});
    store.Load();
    store.Watch();

    // A regular file whose every read fails (even for root): stands in for an unreadable template.
    const auto unreadable = dir.Path() / "Unreadable.html";
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
    dir.Write("Page.html", "new");
    std::optional<std::string> error;
    // The assignment keeps the last result so its message can be checked after the loop.
    ASSERT_TRUE(Eventually([&] { return (error = store.ReloadIfChanged()).has_value(); }));
    EXPECT_EQ(*error, "Failed to read template " + unreadable.string());
    EXPECT_EQ(store.Render("Page.html", {}).text, "old");
    // The same error comes back with no new file event, so a failed reload is retried.
    EXPECT_EQ(store.ReloadIfChanged(), error);  // retried on the next call, with no new change

    std::filesystem::remove(unreadable);
    EXPECT_TRUE(Eventually([&] { return !store.ReloadIfChanged() && store.Render("Page.html", {}).text == "new"; }));
}

TEST(TemplateStore, ChangesToHiddenFilesAreIgnored) {
    test::TempDir dir;
    dir.Write("Page.html", "old");
    TemplateStore store({dir.Path()});
    store.Load();
    // Changed before watching: only a reload caused by a later event would pick this up.
    dir.Write("Page.html", "new");
    store.Watch();

    dir.Write(".Page.html.swp", "editor state");
    dir.Write(".cache/state.html", "hidden directory");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(store.ReloadIfChanged(), std::nullopt);
    EXPECT_EQ(store.Render("Page.html", {}).text, "old");

    dir.Write("Other.html", "visible");
    EXPECT_TRUE(Eventually([&] { return store.ReloadIfChanged(), store.Render("Page.html", {}).text == "new"; }));
}

// Four readers render without pause while the main thread writes 20 files and reloads. Any output
// other than "1" is counted as a failure.
TEST(TemplateStore, RendersConcurrentlyWithReloads) {
    test::TempDir dir;
    dir.Write("Page.html", "{{n}}");
    TemplateStore store({dir.Path()});
    store.Load();
    store.Watch();

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                if (store.Render("Page.html", {{"n", "1"}}).text != "1") ++failures;
            }
        });
    }
    for (int i = 0; i < 20; ++i) {
        dir.Write("Other" + std::to_string(i) + ".html", "x");
        store.ReloadIfChanged();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace mvc::templates
