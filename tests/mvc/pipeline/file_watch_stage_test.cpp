/*
 * Drives FileWatchStage through a two-stage chain whose second stage only marks the view, so each
 * test can tell whether the request went on or was answered early with a result. A template store
 * is loaded from a temporary directory and watched. The tests change files there and poll with
 * Eventually until a request sees the change, because nothing here makes the reload happen at
 * once. A failed reload becomes a 500 result and is tried again on later requests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc {
namespace {

// Stands for the rest of the pipeline: records that it ran.
class Sentinel final : public Stage {
public:
    void Run(Context& cx, Chain) const override { cx.view["reached"] = true; }
};

struct Outcome {
    bool reached = false;
    std::optional<Result> result;
};

Outcome RunStage(const AppState& app) {
    static const FileWatchStage watch;
    static const Sentinel sentinel;
    // The watch stage runs first, and the sentinel runs only if the watch stage hands control on,
    // which is what sets view["reached"].
    const Stage* const stages[] = {&watch, &sentinel};
    http::Request request;
    http::SplitTarget("/", request);
    Context cx(request, app);
    Chain{stages}(cx);
    // The result is moved out so the caller can inspect it after the Context is gone.
    return {cx.view.count("reached") > 0, std::move(cx.result)};
}

bool Eventually(const std::function<bool()>& attempt) {
    // Polls about every 20 ms for up to 5 s, roughly 250 tries, then makes one last try after the
    // deadline so a slow final step still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (attempt()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return attempt();
}

// An application whose templates come from a watched directory that holds Page.html ("old").
struct WatchedApp {
    WatchedApp() {
        dir.Write("Page.html", "old");
        app.templates = std::make_unique<templates::TemplateStore>(std::vector{dir.Path()});
        // Loads before watching, so the store starts with "old" and only later edits count as
        // changes.
        app.templates->Load();
        app.templates->Watch();
    }

    test::TempDir dir;
    startup::Environment env;
    // Declared after env, which it is built from. Members are destroyed in reverse order, so the
    // store and its watch go before the directory is removed.
    AppState app{env};
};

TEST(FileWatchStage, GoesOnWithoutTemplates) {
    startup::Environment env;
    AppState app(env);
    const auto outcome = RunStage(app);
    EXPECT_TRUE(outcome.reached);
    EXPECT_FALSE(outcome.result);
}

TEST(FileWatchStage, ReloadsChangedTemplatesThenGoesOn) {
    WatchedApp watched;
    const auto& dir = watched.dir;
    auto& app = watched.app;

    EXPECT_TRUE(RunStage(app).reached);
    dir.Write("Page.html", "new");
    EXPECT_TRUE(Eventually([&] {
        const auto outcome = RunStage(app);
        EXPECT_TRUE(outcome.reached);
        // Each attempt also checks that the reload let the request through to the sentinel.
        return app.templates->Render("Page.html", {}).text == "new";
    }));
}

TEST(FileWatchStage, AReloadErrorAnswersTheServerErrorPage) {
    WatchedApp watched;
    const auto& dir = watched.dir;
    auto& app = watched.app;

    // Every read of this regular file fails, so the reload does.
    const auto unreadable = dir.Path() / "Unreadable.html";
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
    Outcome outcome;
    // Assigns inside the lambda so the last outcome, the one that carried the error, is kept for
    // the checks below.
    ASSERT_TRUE(Eventually([&] { return (outcome = RunStage(app)).result.has_value(); }));
    EXPECT_FALSE(outcome.reached);
    const auto& error = std::get<ErrorResult>(*outcome.result).error;
    EXPECT_EQ(error.status, 500);
    EXPECT_EQ(error.title, "Server Error");
    EXPECT_EQ(error.description, "Failed to read template " + unreadable.string());

    // Tried again on the next request; fine once the file is gone.
    EXPECT_TRUE(RunStage(app).result.has_value());
    std::filesystem::remove(unreadable);
    // Polls because the removal, like the creation, may take more than one request to be seen.
    EXPECT_TRUE(Eventually([&] { return RunStage(app).reached; }));
}

}  // namespace
}  // namespace mvc
