/*
 * Checks InvokeStage on its own. It calls the action named by cx.route.action, stores the answer
 * in cx.result before the rest of the chain runs, and passes on untouched when no action is set.
 * With FaultRecoveryStage in front, an action that throws ends as a 500 Runtime Panic result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mvc/action/action_table.hpp"
#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

TEST(InvokeStage, TheActionsAnswerBecomesTheResult) {
    test::TestApp app;
    ActionDesc action;
    action.name = "GetAll";
    // The answer echoes the request path, so the test can tell that the action saw this Context.
    action.invoke = [](Context& cx) { return Text("dipanggil " + cx.request.path); };
    const auto request = test::MakeRequest("/soal");
    Context cx(request, app.app);
    // The stage reads the action through this pointer, so the ActionDesc must outlive the run.
    cx.route.action = &action;
    bool rest_ran = false;
    test::RunStage(cx, InvokeStage{}, [&](Context& inner) {
        rest_ran = true;
        ASSERT_TRUE(inner.result) << "the result is set before the rest runs";
    });
    EXPECT_TRUE(rest_ran);
    ASSERT_TRUE(cx.result);
    EXPECT_EQ(std::get<TextResult>(*cx.result).body, "dipanggil /soal");
}

TEST(InvokeStage, WithoutAnActionNothingIsCalled) {
    test::TestApp app;
    const auto request = test::MakeRequest("/");
    Context cx(request, app.app);
    bool rest_ran = false;
    test::RunStage(cx, InvokeStage{}, [&](Context&) { rest_ran = true; });
    EXPECT_TRUE(rest_ran);
    EXPECT_FALSE(cx.result);
}

TEST(InvokeStage, AFaultingActionReachesTheRecoveryStage) {
    test::TestApp app;
    // Calling this action fails, and the error description names it, here GetAll.
    const ActionDesc action = Unbuilt("Soal", "GetAll");
    const FaultRecoveryStage recovery;
    const InvokeStage invoke;
    const Stage* const stages[] = {&recovery, &invoke};
    const auto request = test::MakeRequest("/soal");
    Context cx(request, app.app);
    cx.route.action = &action;
    // Recovery wraps invoke, so the fault is caught there instead of leaving Chain.
    Chain{stages}(cx);
    ASSERT_TRUE(cx.result);
    const auto* error = std::get_if<ErrorResult>(&*cx.result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->error.status, 500);
    EXPECT_EQ(error->error.title, "Runtime Panic");
    EXPECT_NE(error->error.description.find("GetAll"), std::string::npos) << error->error.description;
}

}  // namespace
}  // namespace mvc
