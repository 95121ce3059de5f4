/*
 * Checks the Static controller from DescribeStatic, whose four actions turn a prefix directory and
 * a filepath into a result. The result is a FileResult, a directory listing page, a redirect or an
 * ErrorResult. The fixture builds a temporary tree for each test, holding files, a neighbouring
 * directory whose name begins like the served one, and symbolic links that point inside and
 * outside. It then points the Environment's base and one module at that tree. Call works like the
 * router: it sets the fixed parameters, merges them, finds the action by name and invokes it with
 * a Context over the fixture's request and AppState.
 */
#include "mvc/modules/static_files/static_controller.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <variant>

#include "mvc/app_state.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::modules {
namespace {

namespace fs = std::filesystem;

// Creates missing parent directories first, then writes in binary mode so the bytes, and with them
// the sizes in listings, are exact.
void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// base/public: hello.txt, sub/inner.txt, sub/deeper/, a link to hello.txt and links that leave;
// base/public-private shares the name's beginning; outside/ lies beside base; modules/mod/assets.
class StaticControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps parallel test processes apart, and remove_all clears
        // anything an earlier run left behind.
        root_ = fs::temp_directory_path() / ("static_controller_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        WriteFile(Base() / "public/hello.txt", "hi");
        WriteFile(Base() / "public/sub/inner.txt", "inner");
        fs::create_directories(Base() / "public/sub/deeper");
        WriteFile(Base() / "public-private/secret.txt", "secret");
        WriteFile(root_ / "outside/secret.txt", "secret");
        WriteFile(ModuleDir() / "assets/m.txt", "module");
        // Link targets are relative to the link's own directory. link_in stays in public, while
        // link_out and link_dir_out resolve two levels up into outside.
        fs::create_symlink("hello.txt", Base() / "public/link_in");
        fs::create_symlink("../../outside/secret.txt", Base() / "public/link_out");
        fs::create_directory_symlink("../../outside", Base() / "public/link_dir_out");

        // Relative prefixes resolve against paths.base, and the module "mod" is rooted at
        // ModuleDir().
        env_.paths.base = Base();
        env_.modules.push_back({"mod", "modules/mod", ModuleDir()});
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Base() const { return root_ / "base"; }
    fs::path ModuleDir() const { return root_ / "modules/mod"; }

    // Calls the action as the router would: fixed and path values joined into the parameters.
    Result Call(std::string_view action, const std::map<std::string, std::string, std::less<>>& args,
                Context& cx) {
        // params.fixed holds the route's fixed values, and Merge must run before invoke for the
        // action to see them among its parameters.
        cx.params.fixed = args;
        cx.params.Merge();
        const auto controller = DescribeStatic();
        const auto* desc = controller.Find(action);
        EXPECT_NE(desc, nullptr) << action;
        return desc->invoke(cx);
    }

    Result Call(std::string_view action, const std::map<std::string, std::string, std::less<>>& args,
                const std::string& request_path = "/files/x", const std::string& query = "") {
        request_.path = request_.raw_path = request_path;
        request_.query = query;
        Context cx(request_, app_);
        return Call(action, args, cx);
    }

    fs::path root_;
    startup::Environment env_;
    // app_ is built from env_, so env_ must be declared above it; members are initialized in
    // declaration order.
    AppState app_{env_};
    http::Request request_;
};

enum class Outcome { kFile, kNotFound, kForbidden };

// file is joined to root_ and compared as is, so a served link is expected under its own name
// without following it, as with base/public/link_in.
struct Row {
    const char* action;
    const char* module;  // "" for Serve and ServeDir
    std::string prefix;
    std::string filepath;
    Outcome outcome;
    const char* file = "";  // expected path below the test's root, for kFile
};

TEST_F(StaticControllerTest, ServesFilesInsideTheDirectoryOnly) {
    // A filepath that leaves the prefix directory gets 404, the same answer as a missing file.
    // This covers .., an absolute filepath, a link whose target lies outside, and an embedded NUL.
    // The percent-encoded %2e%2e is not found either. A directory or an empty filepath gives 403,
    // and a leading slash on a module prefix still stays inside the module.
    const Row rows[] = {
        {"Serve", "", "public", "hello.txt", Outcome::kFile, "base/public/hello.txt"},
        {"Serve", "", "public", "sub/inner.txt", Outcome::kFile, "base/public/sub/inner.txt"},
        {"Serve", "", "public", "sub/../hello.txt", Outcome::kFile, "base/public/hello.txt"},
        {"Serve", "", "public", "./sub//inner.txt", Outcome::kFile, "base/public/sub/inner.txt"},
        {"Serve", "", "public", "link_in", Outcome::kFile, "base/public/link_in"},
        {"Serve", "", "public", "../public-private/secret.txt", Outcome::kNotFound},
        {"Serve", "", "public", "sub/../../outside/secret.txt", Outcome::kNotFound},
        {"Serve", "", "public", "../../outside/secret.txt", Outcome::kNotFound},
        {"Serve", "", "public", "%2e%2e/public-private/secret.txt", Outcome::kNotFound},
        {"Serve", "", "public", "/etc/passwd", Outcome::kNotFound},
        {"Serve", "", "public", "link_out", Outcome::kNotFound},
        {"Serve", "", "public", "link_dir_out/secret.txt", Outcome::kNotFound},
        {"Serve", "", "public", std::string("hello.txt\0.png", 14), Outcome::kNotFound},
        {"Serve", "", "public", "missing.txt", Outcome::kNotFound},
        {"Serve", "", "public", "hello.txt/", Outcome::kNotFound},
        {"Serve", "", "missing-dir", "hello.txt", Outcome::kNotFound},
        {"Serve", "", "public", "sub", Outcome::kForbidden},
        {"Serve", "", "public", "sub/", Outcome::kForbidden},
        {"Serve", "", "public", "", Outcome::kForbidden},
        {"ServeDir", "", "public", "hello.txt", Outcome::kFile, "base/public/hello.txt"},
        {"ServeDir", "", "public", "../public-private/secret.txt", Outcome::kNotFound},
        {"ServeModule", "mod", "assets", "m.txt", Outcome::kFile, "modules/mod/assets/m.txt"},
        {"ServeModule", "mod", "/assets", "m.txt", Outcome::kFile, "modules/mod/assets/m.txt"},
        {"ServeModule", "mod", "assets", "../../../outside/secret.txt", Outcome::kNotFound},
        {"ServeModule", "mod", "assets", "", Outcome::kForbidden},
        {"ServeModule", "nomod", "assets", "m.txt", Outcome::kNotFound},
        {"ServeModuleDir", "mod", "assets", "m.txt", Outcome::kFile, "modules/mod/assets/m.txt"},
        {"ServeModuleDir", "nomod", "assets", "", Outcome::kNotFound},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.action) + " " + row.module + " prefix=" + row.prefix + " filepath=" + row.filepath);
        std::map<std::string, std::string, std::less<>> args{{"prefix", row.prefix}, {"filepath", row.filepath}};
        // moduleName is added only for the module actions; Serve and ServeDir take just prefix and
        // filepath.
        if (*row.module) args["moduleName"] = row.module;
        // The request path ends in a slash, so a directory reached through ServeDir would be
        // listed instead of redirected.
        const Result result = Call(row.action, args, "/files/x/");
        switch (row.outcome) {
            case Outcome::kFile: {
                const auto* file = std::get_if<FileResult>(&result);
                ASSERT_NE(file, nullptr);
                EXPECT_EQ(file->path, root_ / row.file);
                break;
            }
            case Outcome::kNotFound:
            case Outcome::kForbidden: {
                const auto* error = std::get_if<ErrorResult>(&result);
                ASSERT_NE(error, nullptr);
                const bool forbidden = row.outcome == Outcome::kForbidden;
                EXPECT_EQ(error->error.status, forbidden ? 403 : 404);
                EXPECT_EQ(error->error.title, forbidden ? "Forbidden" : "Not Found");
                EXPECT_EQ(error->error.description, forbidden ? "Directory listing not allowed" : "File not found");
                break;
            }
        }
    }
}

TEST_F(StaticControllerTest, AbsolutePrefixIsTakenAsIs) {
    // A prefix that is already absolute is used without being joined to paths.base.
    const Result result = Call("Serve", {{"prefix", (Base() / "public").string()}, {"filepath", "hello.txt"}});
    const auto* file = std::get_if<FileResult>(&result);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path, Base() / "public/hello.txt");
}

TEST_F(StaticControllerTest, DirectoryWithoutTrailingSlashIsRedirected) {
    struct RedirectRow {
        const char* action;
        std::string request_path;
        std::string query;
        std::string location;
    };
    // The location is the request path with a slash appended, followed by "?" and the query when
    // there is one. A leading run of slashes or a backslash collapses to one slash, so the
    // location stays a path on this host.
    const RedirectRow rows[] = {
        {"ServeDir", "/files/sub", "", "/files/sub/"},
        {"ServeDir", "/files/sub", "sort=name&x=1", "/files/sub/?sort=name&x=1"},
        {"ServeDir", "/files/a%20b", "", "/files/a%20b/"},
        {"ServeDir", "//evil.example/sub", "", "/evil.example/sub/"},
        {"ServeDir", "/\\evil.example", "", "/evil.example/"},
        {"ServeModuleDir", "/m", "q=1", "/m/?q=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.request_path);
        std::map<std::string, std::string, std::less<>> args{{"prefix", "public"}, {"filepath", "sub"}};
        // ServeModuleDir with an empty filepath names the module's prefix directory itself, which
        // also gets redirected when the request path lacks the slash.
        if (std::string_view(row.action) == "ServeModuleDir") args = {{"moduleName", "mod"}, {"prefix", "assets"}, {"filepath", ""}};
        const Result result = Call(row.action, args, row.request_path, row.query);
        const auto* redirect = std::get_if<RedirectResult>(&result);
        ASSERT_NE(redirect, nullptr);
        EXPECT_EQ(redirect->status, 302);
        EXPECT_EQ(redirect->location, row.location);
    }
}

// Returns one shared empty ViewValue when the value is not an object or lacks the key. A failed
// lookup therefore fails the comparison instead of throwing.
const ViewValue& Member(const ViewValue& object, const std::string& key) {
    static const ViewValue kMissing;
    const auto* members = std::get_if<ViewValue::Object>(&object.value());
    if (!members) return kMissing;
    auto found = members->find(key);
    return found == members->end() ? kMissing : found->second;
}

// A value that is not a string yields a marker that no expectation equals.
std::string Text(const ViewValue& value) {
    const auto* text = std::get_if<std::string>(&value.value());
    return text ? *text : "<not a text>";
}

// Anything other than a bool holding true counts as false.
bool Flag(const ViewValue& value) {
    const auto* flag = std::get_if<bool>(&value.value());
    return flag && *flag;
}

TEST_F(StaticControllerTest, DirectoryWithTrailingSlashIsListed) {
    // A name with a blank, # and ? shows that hrefs are percent-encoded while the displayed name
    // is not.
    WriteFile(Base() / "public/sub/a b#?.txt", "12345");
    request_.path = request_.raw_path = "/files/sub/";
    Context cx(request_, app_);
    const Result result = Call("ServeDir", {{"prefix", "public"}, {"filepath", "sub"}}, cx);

    const auto* page = std::get_if<PageResult>(&result);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->template_name, "static/folder-view.html");
    // dirPath is the request path as given. hasParent is true here because filepath is not empty,
    // unlike the top-level case below.
    EXPECT_EQ(Text(cx.view["dirPath"]), "/files/sub/");
    EXPECT_TRUE(Flag(cx.view["hasParent"]));

    struct EntryRow {
        std::string name, href;
        bool is_dir;
        std::string size;
    };
    // Entries are sorted by name with directories and files mixed. A directory's href ends in a
    // slash and its size is empty. File sizes are byte counts: "12345" and "inner" are both 5.
    const EntryRow expected[] = {
        {"a b#?.txt", "a%20b%23%3F.txt", false, "5"},
        {"deeper", "deeper/", true, ""},
        {"inner.txt", "inner.txt", false, "5"},
    };
    const auto* entries = std::get_if<ViewValue::List>(&cx.view["entries"].value());
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), std::size(expected));
    for (std::size_t i = 0; i < entries->size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& entry = (*entries)[i];
        EXPECT_EQ(Text(Member(entry, "name")), expected[i].name);
        EXPECT_EQ(Text(Member(entry, "href")), expected[i].href);
        EXPECT_EQ(Flag(Member(entry, "isDir")), expected[i].is_dir);
        EXPECT_EQ(Text(Member(entry, "size")), expected[i].size);
    }
}

TEST_F(StaticControllerTest, TopDirectoryHasNoParentLink) {
    request_.path = request_.raw_path = "/m/";
    Context cx(request_, app_);
    const Result result = Call("ServeModuleDir", {{"moduleName", "mod"}, {"prefix", "assets"}, {"filepath", ""}}, cx);
    ASSERT_TRUE(std::holds_alternative<PageResult>(result));
    EXPECT_FALSE(Flag(cx.view["hasParent"]));
    const auto* entries = std::get_if<ViewValue::List>(&cx.view["entries"].value());
    ASSERT_NE(entries, nullptr);
    // m.txt is the only file in the module's assets directory.
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(Text(Member(entries->front(), "name")), "m.txt");
}

TEST(DescribeStatic, DeclaresTheActionsWithTheirArgumentNames) {
    struct DescRow {
        const char* action;
        std::vector<std::string> args;
    };
    const DescRow rows[] = {
        {"Serve", {"prefix", "filepath"}},
        {"ServeDir", {"prefix", "filepath"}},
        {"ServeModule", {"moduleName", "prefix", "filepath"}},
        {"ServeModuleDir", {"moduleName", "prefix", "filepath"}},
    };
    // The order of actions and of their arguments is fixed, and every argument has the type text.
    const auto desc = DescribeStatic();
    EXPECT_EQ(desc.name, "Static");
    ASSERT_EQ(desc.actions.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].action);
        EXPECT_EQ(desc.actions[i].name, rows[i].action);
        std::vector<std::string> names;
        for (const auto& arg : desc.actions[i].args) {
            names.push_back(arg.name);
            EXPECT_EQ(arg.type, "text");
        }
        EXPECT_EQ(names, rows[i].args);
    }
}

}  // namespace
}  // namespace mvc::modules
