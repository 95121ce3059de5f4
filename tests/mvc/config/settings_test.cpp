/*
 * Tests Settings::Read, which turns a parsed configuration file, seen through one run-mode
 * section, into typed server settings with defaults. Each test parses text with ConfFile::Parse,
 * wraps it in a Config for the run mode, and reads it. Dump flattens every field to text, so one
 * comparison exposes any unexpected change. Rows state only their difference from the defaults of
 * an empty Config. Some defaults follow other keys, unconvertible values fall back silently, and
 * missing TLS files or a bad session lifetime throw StartupError.
 */
#include "mvc/config/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "mvc/config/conf_file.hpp"

namespace mvc::config {
namespace {

// An empty run mode reads as "DEFAULT", so keys under any named section are not read.
Settings ReadText(const std::string& text, const std::string& run_mode = "")
{
    return Settings::Read(Config(ConfFile::Parse(text), run_mode));
}

// Every field as "name=value" lines, so that one comparison covers all of them and a row cannot
// change more than it states.
std::vector<std::string> Dump(const Settings& s)
{
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    std::vector<std::string> lines = {
        "run_mode=" + s.run_mode,
        "dev_mode=" + flag(s.dev_mode),
        "http_addr=" + s.http_addr,
        "http_port=" + std::to_string(s.http_port),
        "http_ssl=" + flag(s.http_ssl),
        "http_ssl_cert=" + s.http_ssl_cert,
        "http_ssl_key=" + s.http_ssl_key,
        "http_ssl_ciphers=" + s.http_ssl_ciphers,
        "hsts_max_age=" + std::to_string(s.hsts_max_age.count()),
        "timeout_read=" + std::to_string(s.timeout_read.count()),
        "timeout_write=" + std::to_string(s.timeout_write.count()),
        "max_request_size=" + std::to_string(s.max_request_size),
        "multipart_max_mib=" + std::to_string(s.multipart_max_mib),
        "workers=" + std::to_string(s.workers),
        "cancel_timeout=" + std::to_string(s.cancel_timeout.count()),
        "behind_proxy=" + flag(s.behind_proxy),
        "app_root=" + s.app_root,
        "secret=" + s.secret,
        "results_pretty=" + flag(s.results_pretty),
        "results_compressed=" + flag(s.results_compressed),
        "cookie_prefix=" + s.cookie_prefix,
        "cookie_domain=" + s.cookie_domain,
        "cookie_secure=" + flag(s.cookie_secure),
        "cookie_samesite=" + s.cookie_samesite,
        "session_expires=" + (s.session_expires ? std::to_string(s.session_expires->count()) : "session"),
        "watch=" + flag(s.watch),
        "watch_templates=" + flag(s.watch_templates),
        "locale_parameter=" + s.locale_parameter,
        "locale_cookie=" + s.locale_cookie,
        "format_datetime=" + s.format_datetime,
        "format_date=" + s.format_date,
        "params_max_index=" + std::to_string(s.params_max_index),
        "db_spec=" + s.db_spec,
        "metrics_path=" + s.metrics_path,
        "metrics_allow=" + s.metrics_allow,
    };
    // Modules follow the fixed fields, one line each, so their order is part of every comparison.
    for (const ModuleSetting& module : s.modules) lines.push_back("module " + module.name + "=" + module.import_path);
    return lines;
}

TEST(SettingsRead, DefaultsOfAnEmptyConfiguration)
{
    // Durations are compared as whole seconds; the session default is 720 hours, 720 * 3600 =
    // 2592000 seconds. The locale cookie default is the cookie prefix followed by "_LANG".
    const std::vector<std::string> expected = {
        "run_mode=DEFAULT",
        "dev_mode=false",
        "http_addr=",
        "http_port=9000",
        "http_ssl=false",
        "http_ssl_cert=",
        "http_ssl_key=",
        "http_ssl_ciphers=",
        "hsts_max_age=31536000",
        "timeout_read=0",
        "timeout_write=0",
        "max_request_size=0",
        "multipart_max_mib=32",
        "workers=64",
        "cancel_timeout=60",
        "behind_proxy=false",
        "app_root=",
        "secret=",
        "results_pretty=false",
        "results_compressed=false",
        "cookie_prefix=QUIZ",
        "cookie_domain=",
        "cookie_secure=false",
        "cookie_samesite=",
        "session_expires=" + std::to_string(720 * 3600),
        "watch=true",
        "watch_templates=true",
        "locale_parameter=",
        "locale_cookie=QUIZ_LANG",
        "format_datetime=%Y-%m-%d %H:%M",
        "format_date=%Y-%m-%d",
        "params_max_index=4096",
        "db_spec=",
        "metrics_path=",
        "metrics_allow=127.0.0.0/8, ::1",
    };
    // A default-constructed Config has no sections, and its result is the baseline every other
    // test compares against.
    EXPECT_EQ(Dump(Settings::Read(Config{})), expected);
    // A configuration whose only section holds unrelated keys reads the same defaults.
    EXPECT_EQ(Dump(ReadText("[prod]\nhttp.port = 1\n")), expected);
}

TEST(SettingsRead, EachKeyChangesOnlyItsOwnSetting)
{
    // Each row expresses its expected result as a change to the defaults, so any field the change
    // does not touch must keep its default.
    struct Row {
        std::string text;
        std::function<void(Settings&)> change;  // applied to the defaults
        std::string run_mode = "";
    };
    // A negative hsts max-age clamps to 0, while a negative max request size is kept as -1.
    // Booleans accept yes, TRUE, 1 and on. session.expires accepts "session" for no expiry, a bare
    // 0, or a duration with unit suffixes truncated to whole seconds; for example, 1500ms becomes
    // 1 second and 1h30m becomes 90 minutes.
    const Row rows[] = {
        {"mode.dev = true", [](Settings& s) { s.dev_mode = true; }},
        {"http.addr = 0.0.0.0", [](Settings& s) { s.http_addr = "0.0.0.0"; }},
        {"http.port = 8080", [](Settings& s) { s.http_port = 8080; }},
        {"http.port = 0", [](Settings& s) { s.http_port = 0; }},
        {"http.sslcert = cert.pem", [](Settings& s) { s.http_ssl_cert = "cert.pem"; }},
        {"http.sslkey = key.pem", [](Settings& s) { s.http_ssl_key = "key.pem"; }},
        {"http.sslciphers = ECDHE+AESGCM", [](Settings& s) { s.http_ssl_ciphers = "ECDHE+AESGCM"; }},
        {"http.hsts.maxage = 0", [](Settings& s) { s.hsts_max_age = std::chrono::seconds(0); }},
        {"http.hsts.maxage = -5", [](Settings& s) { s.hsts_max_age = std::chrono::seconds(0); }},
        {"http.hsts.maxage = 600", [](Settings& s) { s.hsts_max_age = std::chrono::seconds(600); }},
        {"http.timeout.read = 30", [](Settings& s) { s.timeout_read = std::chrono::seconds(30); }},
        {"http.timeout.write = 15", [](Settings& s) { s.timeout_write = std::chrono::seconds(15); }},
        {"http.maxrequestsize = 1048576", [](Settings& s) { s.max_request_size = 1048576; }},
        {"http.maxrequestsize = -1", [](Settings& s) { s.max_request_size = -1; }},
        {"server.request.max.multipart.filesize = 8", [](Settings& s) { s.multipart_max_mib = 8; }},
        {"server.workers = 4", [](Settings& s) { s.workers = 4; }},
        {"app.cancel.timeout = 5", [](Settings& s) { s.cancel_timeout = std::chrono::seconds(5); }},
        {"app.behind.proxy = yes", [](Settings& s) { s.behind_proxy = true; }},
        {"app.root = /quiz", [](Settings& s) { s.app_root = "/quiz"; }},
        {"app.secret = s3cr3t", [](Settings& s) { s.secret = "s3cr3t"; }},
        {"results.pretty = TRUE", [](Settings& s) { s.results_pretty = true; }},
        {"results.compressed = 1", [](Settings& s) { s.results_compressed = true; }},
        {"cookie.domain = example.org", [](Settings& s) { s.cookie_domain = "example.org"; }},
        {"cookie.secure = on", [](Settings& s) { s.cookie_secure = true; }},
        {"cookie.samesite = strict", [](Settings& s) { s.cookie_samesite = "strict"; }},
        {"session.expires = session", [](Settings& s) { s.session_expires.reset(); }},
        {"session.expires = 1h30m", [](Settings& s) { s.session_expires = std::chrono::minutes(90); }},
        {"session.expires = 1500ms", [](Settings& s) { s.session_expires = std::chrono::seconds(1); }},
        {"session.expires = 0", [](Settings& s) { s.session_expires = std::chrono::seconds(0); }},
        {"watch = false", [](Settings& s) { s.watch = false; }},
        {"watch.templates = off", [](Settings& s) { s.watch_templates = false; }},
        {"i18n.locale.parameter = lang", [](Settings& s) { s.locale_parameter = "lang"; }},
        {"i18n.cookie = LOCALE", [](Settings& s) { s.locale_cookie = "LOCALE"; }},
        {"format.datetime = %d/%m/%Y %H:%M", [](Settings& s) { s.format_datetime = "%d/%m/%Y %H:%M"; }},
        {"format.date = %d/%m/%Y", [](Settings& s) { s.format_date = "%d/%m/%Y"; }},
        {"params.max_index = 10", [](Settings& s) { s.params_max_index = 10; }},
        {"db.spec = quiz:pw@tcp(db:3306)/quiz", [](Settings& s) { s.db_spec = "quiz:pw@tcp(db:3306)/quiz"; }},
        {"metrics.path = /metrics", [](Settings& s) { s.metrics_path = "/metrics"; }},
        {"metrics.allow = 10.0.0.0/8", [](Settings& s) { s.metrics_allow = "10.0.0.0/8"; }},
        // Defaults that follow other keys.
        {"cookie.prefix = APP",
         [](Settings& s) {
             // Changing the prefix also moves the derived locale cookie name, so APP yields
             // APP_LANG.
             s.cookie_prefix = "APP";
             s.locale_cookie = "APP_LANG";
         }},
        {"cookie.prefix = APP\ni18n.cookie = LOCALE",
         [](Settings& s) {
             // An explicit i18n.cookie overrides the derived name.
             s.cookie_prefix = "APP";
             s.locale_cookie = "LOCALE";
         }},
        {"http.ssl = true\nhttp.sslcert = cert.pem\nhttp.sslkey = key.pem",
         [](Settings& s) {
             // Enabling TLS with both files makes cookie.secure default to true. The next row
             // shows that an explicit false still wins.
             s.http_ssl = true;
             s.http_ssl_cert = "cert.pem";
             s.http_ssl_key = "key.pem";
             s.cookie_secure = true;
         }},
        {"http.ssl = true\nhttp.sslcert = cert.pem\nhttp.sslkey = key.pem\ncookie.secure = false",
         [](Settings& s) {
             s.http_ssl = true;
             s.http_ssl_cert = "cert.pem";
             s.http_ssl_key = "key.pem";
         }},
        // Values that do not convert leave the default.
        {"http.port = 80a\nwatch = maybe\nparams.max_index = 1.5\nhttp.ssl = enabled", [](Settings&) {}},
        // The run-mode section wins over the keys before the first section.
        {"http.port = 1\ncookie.prefix = BASE\n[prod]\nhttp.port = 2",
         [](Settings& s) {
             // Keys before the first section act as a base. The base cookie.prefix and its derived
             // locale cookie still apply, while http.port comes from [prod].
             s.run_mode = "prod";
             s.http_port = 2;
             s.cookie_prefix = "BASE";
             s.locale_cookie = "BASE_LANG";
         },
         "prod"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The expected value is built from the real defaults rather than written out, so each row
        // asserts only its own change.
        Settings expected = Settings::Read(Config{});
        row.change(expected);
        EXPECT_EQ(Dump(ReadText(row.text, row.run_mode)), Dump(expected));
    }
}

TEST(SettingsRead, ModulesInKeyOrder)
{
    struct Row {
        std::string text;
        std::string run_mode;
        std::vector<std::string> modules;  // "name=import path"
    };
    // Modules come out sorted by name, not in file order. A run-mode section merges with the base
    // keys, and the section's value wins for the same name. Only keys of the form module.<name>
    // with a non-empty value count.
    const Row rows[] = {
        {"module.testrunner = github.com/acme/testrunner\nmodule.static = github.com/acme/static", "",
         {"static=github.com/acme/static", "testrunner=github.com/acme/testrunner"}},
        {"module.b = default-b\nmodule.c = default-c\n[prod]\nmodule.b = prod-b\nmodule.a = prod-a", "prod",
         {"a=prod-a", "b=prod-b", "c=default-c"}},
        {"module.b = default-b\n[prod]\nmodule.a = prod-a", "", {"b=default-b"}},
        // An empty value enables nothing.
        {"module.static =\nmodule.testrunner = tr", "", {"testrunner=tr"}},
        {"modules = x\nmodulex.y = z", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<std::string> modules;
        for (const ModuleSetting& module : ReadText(row.text, row.run_mode).modules) {
            modules.push_back(module.name + "=" + module.import_path);
        }
        EXPECT_EQ(modules, row.modules);
    }
}

TEST(SettingsRead, StartupErrors)
{
    struct Row {
        std::string text;
        std::string message;  // empty: only the severity and the key name are fixed
        StartupError::Severity severity;
    };
    // The certificate is checked before the key, so a missing pair reports the certificate, and an
    // empty value counts as missing; both TLS errors are critical. A session lifetime that is
    // neither "session", nor 0, nor a duration with an accepted unit is an ordinary error naming
    // the key. A bare 10 and the 'd' unit both fail.
    const Row rows[] = {
        {"http.ssl = true", "No http.sslcert provided.", StartupError::Severity::kCritical},
        {"http.ssl = true\nhttp.sslkey = key.pem", "No http.sslcert provided.", StartupError::Severity::kCritical},
        {"http.ssl = true\nhttp.sslcert =\nhttp.sslkey = key.pem", "No http.sslcert provided.",
         StartupError::Severity::kCritical},
        {"http.ssl = yes\nhttp.sslcert = cert.pem", "No http.sslkey provided.", StartupError::Severity::kCritical},
        {"session.expires = 30 days", "", StartupError::Severity::kError},
        {"session.expires = 10", "", StartupError::Severity::kError},
        {"session.expires = 1d", "", StartupError::Severity::kError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            ReadText(row.text);
            // Reaching this line means Read returned normally.
            ADD_FAILURE() << "no StartupError";
        } catch (const StartupError& error) {
            if (row.message.empty()) {
                EXPECT_NE(std::string(error.what()).find("session.expires"), std::string::npos) << error.what();
            } else {
                EXPECT_EQ(std::string(error.what()), row.message);
            }
            EXPECT_EQ(error.severity, row.severity);
        }
    }
}

TEST(SettingsRead, FractionalSessionLifetimeKeepsWholeSeconds)
{
    // 1.05 minutes is exactly 63 seconds, showing that fractional amounts are accepted.
    EXPECT_EQ(ReadText("session.expires = 1.05m").session_expires, std::chrono::seconds(63));
}

}  // namespace
}  // namespace mvc::config
