/*
 * Fills Settings from a Config in one pass. A key that is absent keeps the member's default from
 * the struct, or "" for most text keys. The order of reads matters where one default comes from
 * another value: cookie.secure follows http.ssl and i18n.cookie follows cookie.prefix. Checks run
 * inline and throw StartupError, at critical level for missing TLS files and at error level for a
 * malformed duration.
 */
#include "mvc/config/settings.hpp"

#include <algorithm>

#include "mvc/config/conf_file.hpp"
#include "mvc/config/duration.hpp"

namespace mvc::config {
namespace {

std::chrono::seconds Seconds(const Config& config, std::string_view key, std::int64_t fallback) {
    return std::chrono::seconds{config.IntOr(key, fallback)};
}

}  // namespace

Settings Settings::Read(const Config& config) {
    Settings s;
    s.run_mode = config.RunMode();
    s.dev_mode = config.BoolOr("mode.dev", s.dev_mode);

    s.http_addr = config.StringOr("http.addr", "");
    s.http_port = config.IntOr("http.port", s.http_port);
    s.http_ssl = config.BoolOr("http.ssl", s.http_ssl);
    s.http_ssl_cert = config.StringOr("http.sslcert", "");
    s.http_ssl_key = config.StringOr("http.sslkey", "");
    s.http_ssl_ciphers = config.StringOr("http.sslciphers", "");
    // A negative max-age is clamped to 0, which turns the header off; an absent key keeps 31536000
    // seconds.
    s.hsts_max_age = std::max(Seconds(config, "http.hsts.maxage", s.hsts_max_age.count()), std::chrono::seconds(0));
    // The checks come after all three TLS keys are read; they use the default severity, so they
    // are critical.
    if (s.http_ssl && s.http_ssl_cert.empty()) throw StartupError("No http.sslcert provided.");
    if (s.http_ssl && s.http_ssl_key.empty()) throw StartupError("No http.sslkey provided.");
    // The fallback 0 means no limit, whatever the struct holds.
    s.timeout_read = Seconds(config, "http.timeout.read", 0);
    s.timeout_write = Seconds(config, "http.timeout.write", 0);
    s.max_request_size = config.IntOr("http.maxrequestsize", s.max_request_size);
    s.multipart_max_mib = config.IntOr("server.request.max.multipart.filesize", s.multipart_max_mib);
    s.workers = config.IntOr("server.workers", s.workers);
    // At least two: the self-check's request to the service itself needs a second worker.
    if (s.workers < 2) s.workers = 2;

    s.cancel_timeout = Seconds(config, "app.cancel.timeout", s.cancel_timeout.count());
    s.behind_proxy = config.BoolOr("app.behind.proxy", s.behind_proxy);
    s.app_root = config.StringOr("app.root", "");
    s.secret = config.StringOr("app.secret", "");

    s.results_pretty = config.BoolOr("results.pretty", s.results_pretty);
    s.results_compressed = config.BoolOr("results.compressed", s.results_compressed);

    s.cookie_prefix = config.StringOr("cookie.prefix", s.cookie_prefix);
    s.cookie_domain = config.StringOr("cookie.domain", "");
    s.cookie_secure = config.BoolOr("cookie.secure", s.http_ssl);
    s.cookie_samesite = config.StringOr("cookie.samesite", "");
    // Only a present key changes session_expires. "session" clears it to mean a browser-session
    // cookie, and a parsed duration is truncated to whole seconds by duration_cast.
    if (auto expires = config.String("session.expires")) {
        if (*expires == "session") {
            s.session_expires.reset();
        } else if (auto parsed = ParseDuration(*expires)) {
            s.session_expires = std::chrono::duration_cast<std::chrono::seconds>(*parsed);
        } else {
            throw StartupError("Malformed session.expires: " + *expires, StartupError::Severity::kError);
        }
    }

    s.watch = config.BoolOr("watch", s.watch);
    s.watch_templates = config.BoolOr("watch.templates", s.watch_templates);
    s.locale_parameter = config.StringOr("i18n.locale.parameter", "");
    s.locale_cookie = config.StringOr("i18n.cookie", s.cookie_prefix + "_LANG");

    s.format_datetime = config.StringOr("format.datetime", s.format_datetime);
    s.format_date = config.StringOr("format.date", s.format_date);
    s.params_max_index = config.IntOr("params.max_index", s.params_max_index);

    constexpr std::string_view kModulePrefix = "module.";
    // A key with a missing or empty value is skipped, so "module.jobs" set to "" adds nothing. The
    // name is the key without the prefix, so "module.static" gives "static".
    for (const auto& key : config.KeysWithPrefix(kModulePrefix)) {
        auto import_path = config.String(key);
        if (!import_path || import_path->empty()) continue;
        s.modules.push_back({key.substr(kModulePrefix.size()), *import_path});
    }
    s.db_spec = config.StringOr("db.spec", "");
    s.metrics_path = config.StringOr("metrics.path", "");
    s.metrics_allow = config.StringOr("metrics.allow", s.metrics_allow);
    // A negative size is clamped to 0, which keeps no idle connections.
    s.db_pool_size = std::max<std::int64_t>(config.IntOr("db.pool.size", s.db_pool_size), 0);
    if (auto max_idle = config.String("db.pool.maxidle")) {
        // A value of digits only gets "s" appended, so "90" is read as 90 seconds while "2m"
        // passes unchanged. An empty value has no non-digit either and becomes "s".
        const auto parsed = ParseDuration(*max_idle + (max_idle->find_first_not_of("0123456789") == std::string::npos
                                                           ? "s" : ""));
        if (!parsed) throw StartupError("Malformed db.pool.maxidle: " + *max_idle, StartupError::Severity::kError);
        s.db_pool_max_idle = std::chrono::duration_cast<std::chrono::seconds>(*parsed);
    }
    s.health_live_path = config.StringOr("health.live.path", "");
    s.health_ready_path = config.StringOr("health.ready.path", "");
    s.health_ready_query = config.StringOr("health.ready.query", s.health_ready_query);
    // An explicitly empty query falls back to the default, so the readiness check always has a
    // query to run.
    if (s.health_ready_query.empty()) s.health_ready_query = "SELECT 1";
    s.health_log = config.BoolOr("health.log", s.health_log);
    return s;
}

}  // namespace mvc::config
