// One request built in memory, served by HandleRequest through the whole framework pipeline: the
// route matched as the server would, every stage, the result written. No socket.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "mvc/action/action_table.hpp"
#include "mvc/pipeline/handler.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/routing/request_route.hpp"
#include "mvc/routing/routes.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc {
namespace {

// Its three actions cover a session write with a text answer, a JSON answer from a bound path
// value, and a thrown exception.
class KuisController : public Controller {
public:
    Result Halo(std::string nama) {
        // Setting a session entry lets the test check that SessionStage, which runs before the
        // action, still writes the entry after the action returns.
        Cx().session["nama"] = nama;
        return Text("Halo " + nama);
    }
    Result Skor(std::int64_t id) {
        return Json([id](json::Writer& out) {
            out.BeginObject();
            out.Key("ID");
            out.Int(id);
            out.EndObject();
        });
    }
    Result Gagal() { throw std::runtime_error("kunci hilang"); }
};

// Segments prefixed with a colon bind by name, so /skor/42 gives Skor an id of 42. Gagal answers
// only POST.
constexpr const char* kRoutes =
    "GET  /halo       Kuis.Halo\n"
    "GET  /skor/:id   Kuis.Skor\n"
    "POST /gagal      Kuis.Gagal\n";

// The framework's stages in the order the application lists them.
const FaultRecoveryStage kFaultRecovery;
const RoutingStage kRouting;
const FilterOverrideStage kFilterOverride;
const ParamsStage kParams;
const SessionStage kSession;
const FlashStage kFlash;
const ValidationStage kValidation;
const LocaleStage kLocale;
const InterceptorStage kInterceptor;
const CompressionStage kCompression;
const HooksStage kHooks;
const InvokeStage kInvoke;
// Fault recovery comes first so that an exception thrown by any later stage or by the action is
// turned into a result. Invoke comes last.
const Stage* const kStages[] = {&kFaultRecovery, &kRouting, &kFilterOverride, &kParams,
                                &kSession,       &kFlash,   &kValidation,     &kLocale,
                                &kInterceptor,   &kCompression, &kHooks,      &kInvoke};

class HandleRequestTest : public ::testing::Test {
protected:
    HandleRequestTest() {
        // Parameter names must match what the request supplies: nama comes from ?nama= and id from
        // :id.
        app_.app.actions.Add({"Kuis",
                              {Action("Halo", &KuisController::Halo, {"nama"}),
                               Action("Skor", &KuisController::Skor, {"id"}),
                               Action("Gagal", &KuisController::Gagal)}});
        dir_.Write("routes", kRoutes);
        routing::RouteSources sources;
        sources.actions = &app_.app.actions;
        // The route load is given the action table through sources, so the actions are added
        // before it.
        app_.app.routes = routing::RouteTable::Load(dir_.Path() / "routes", sources);
        // Points at the namespace-level array, which outlives every test.
        app_.app.stages = kStages;
    }

    // Serves `request` as the server does once it has read it.
    http::Response Serve(const http::Request& request) {
        http::Response response;
        // Route matching happens before the pipeline, as on the server. HandleRequest still
        // answers an unmatched route, with 404.
        HandleRequest(app_.app, request, MatchRoute(app_.app, request), response);
        return response;
    }

    test::TestApp app_;
    test::TempDir dir_;
};

TEST_F(HandleRequestTest, AnActionAnswersThroughEveryStage) {
    const auto response = Serve(test::MakeRequest("/halo?nama=Budi"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.Value("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.body, "Halo Budi");
    const auto session = test::SetCookieFor(response, "QUIZ_SESSION");
    ASSERT_TRUE(session) << "the session stage sends the entry the action set";
    // The cookie value carries the escaped entries, so the key appears in it.
    EXPECT_NE(session->find("nama"), std::string::npos) << *session;
}

TEST_F(HandleRequestTest, PathValuesBindAndJsonIsWritten) {
    const auto response = Serve(test::MakeRequest("/skor/42"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.Value("Content-Type"), "application/json; charset=utf-8");
    // The writer emits compact JSON with no spaces.
    EXPECT_EQ(response.body, R"({"ID":42})");
}

TEST_F(HandleRequestTest, AnUnroutedRequestIsNotFound) {
    const auto response = Serve(test::MakeRequest("/tidak-ada"));
    EXPECT_EQ(response.status, 404);
    EXPECT_NE(response.body.find("Not Found: No matching route found: /tidak-ada"), std::string::npos)
        << response.body;
}

TEST_F(HandleRequestTest, AFaultOfTheActionBecomesTheServerErrorAnswer) {
    auto request = test::MakeRequest("/gagal");
    // MakeRequest builds a GET, and this route answers only POST.
    request.method = "POST";
    const auto response = Serve(request);
    EXPECT_EQ(response.status, 500);
    // The text after the title is the message of the thrown exception.
    EXPECT_NE(response.body.find("Runtime Panic: kunci hilang"), std::string::npos) << response.body;

    // The service goes on: the next request is answered as usual.
    EXPECT_EQ(Serve(test::MakeRequest("/halo?nama=Ani")).body, "Halo Ani");
}

}  // namespace
}  // namespace mvc
