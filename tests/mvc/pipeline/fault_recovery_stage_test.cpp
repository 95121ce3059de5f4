/*
 * Checks FaultRecoveryStage, which runs the rest of the chain and turns anything thrown there into
 * an ErrorResult with status 500 and title "Runtime Panic". Recover builds a three-stage chain:
 * recovery, a stage that adds a header, then the faulting step. This shows which parts of the
 * response survive a fault. ErrorOf pulls the ErrorInfo out of the result variant, and the logging
 * test captures both the framework log and stdout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "mvc/action/action_table.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

struct Outcome {
    // Moved out of the Context, which lives only inside Recover.
    std::optional<Result> result;
    http::Response response;
};

// Runs the recovery stage, then a stage that adds a header, then `fault`.
Outcome Recover(test::TestApp& app, const std::function<void(Context&)>& fault) {
    // Recovery must come first in the array so that throws from both later stages pass through it.
    const FaultRecoveryStage recovery;
    const test::StepStage header([](Context& cx) { cx.response.headers.Add("X-Frame-Options", "SAMEORIGIN"); });
    const test::StepStage action(fault);
    const Stage* const stages[] = {&recovery, &header, &action};
    const auto request = test::MakeRequest("/soal");
    Context cx(request, app.app);
    Chain{stages}(cx);
    return {std::move(cx.result), std::move(cx.response)};
}

// Returns null when there is no result or the result is not an ErrorResult.
const ErrorInfo* ErrorOf(const Outcome& outcome) {
    if (!outcome.result) return nullptr;
    const auto* error = std::get_if<ErrorResult>(&*outcome.result);
    return error ? &error->error : nullptr;
}

TEST(FaultRecoveryStage, TurnsAnyFaultIntoTheServerErrorPage) {
    struct Row {
        const char* name;
        std::function<void(Context&)> fault;
        std::string description;
    };
    // The description is the exception's message. The message of std::out_of_range depends on the
    // library, so that row only checks it is non-empty, and a thrown int gets a fixed description.
    const Row rows[] = {
        {"runtime error", [](Context&) { throw std::runtime_error("index out of range"); }, "index out of range"},
        {"logic error", [](Context&) { throw NotBuiltError("Soal.GetAll is not built yet"); },
         "Soal.GetAll is not built yet"},
        {"out of range", [](Context&) { (void)std::string("abc").at(10); }, ""},
        {"not an exception", [](Context&) { throw 42; }, "a fault of unknown kind was raised"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        const auto outcome = Recover(app, row.fault);
        const ErrorInfo* error = ErrorOf(outcome);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->status, 500);
        EXPECT_EQ(error->title, "Runtime Panic");
        if (!row.description.empty()) {
            EXPECT_EQ(error->description, row.description);
        }
        EXPECT_FALSE(error->description.empty());
        EXPECT_EQ(outcome.response.status, 500);
        EXPECT_EQ(outcome.response.headers.Value("X-Frame-Options"), "SAMEORIGIN")
            << "headers added before the fault stay";
    }
}

// The recovered response has status 500, an empty body, and no Content-Type or Content-Length.
// X-Frame-Options, added by an earlier stage, stays.
TEST(FaultRecoveryStage, ReplacesAPartlyFormedAnswer) {
    test::TestApp app;
    const auto outcome = Recover(app, [](Context& cx) {
        cx.result = Text("half");
        cx.response.status = 200;
        cx.response.headers.Set("Content-Type", "application/json; charset=utf-8");
        cx.response.headers.Set("Content-Length", "4");
        cx.response.body = "[1,2";
        throw std::runtime_error("gagal di tengah");
    });
    const ErrorInfo* error = ErrorOf(outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description, "gagal di tengah");
    EXPECT_EQ(outcome.response.status, 500);
    EXPECT_TRUE(outcome.response.body.empty());
    EXPECT_FALSE(outcome.response.headers.Has("Content-Type"));
    EXPECT_FALSE(outcome.response.headers.Has("Content-Length"));
    EXPECT_TRUE(outcome.response.headers.Has("X-Frame-Options"));
}

TEST(FaultRecoveryStage, LeavesANormalAnswerAlone) {
    test::TestApp app;
    const auto outcome = Recover(app, [](Context& cx) { cx.result = Text("Berhasil"); });
    ASSERT_TRUE(outcome.result);
    ASSERT_TRUE(std::holds_alternative<TextResult>(*outcome.result));
    EXPECT_EQ(std::get<TextResult>(*outcome.result).body, "Berhasil");
    // The status stays 0, so the stage sets no status when nothing is thrown.
    EXPECT_EQ(outcome.response.status, 0);
}

TEST(FaultRecoveryStage, LogsTheFaultAndPrintsItInDevMode) {
    // In both modes the log holds "error Runtime Panic" and the message; stdout shows the message
    // only in dev mode.
    for (const bool dev_mode : {false, true}) {
        SCOPED_TRACE(dev_mode ? "dev mode" : "prod mode");
        test::TestApp app;
        app.Settings().dev_mode = dev_mode;
        std::string logged;
        ::testing::internal::CaptureStdout();
        {
            test::LogCapture capture(log::Framework());
            Recover(app, [](Context&) { throw std::runtime_error("koneksi putus"); });
            logged = capture.Text();
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find("error Runtime Panic"), std::string::npos) << logged;
        EXPECT_NE(logged.find("koneksi putus"), std::string::npos) << logged;
        EXPECT_EQ(printed.find("koneksi putus") != std::string::npos, dev_mode) << printed;
    }
}

TEST(FaultRecoveryStage, TheServiceGoesOnAfterAFault) {
    test::TestApp app;
    // The same app handles a normal request after a fault, so a fault leaves no state that breaks
    // the next request.
    Recover(app, [](Context&) { throw std::runtime_error("first"); });
    const auto outcome = Recover(app, [](Context& cx) { cx.result = Text("second"); });
    ASSERT_TRUE(outcome.result);
    EXPECT_TRUE(std::holds_alternative<TextResult>(*outcome.result));
}

}  // namespace
}  // namespace mvc
