#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mvc::config {

class Config;

/// A module enabled by a `module.<name>` key.
struct ModuleSetting {
    std::string name;         ///< the text after "module."
    std::string import_path;  ///< the key's value
};

/// Every configuration key the service reads, with its default, read once at start-up.
struct Settings {
    std::string run_mode = "DEFAULT";
    bool dev_mode = false;  ///< mode.dev

    std::string http_addr;  ///< empty: "localhost"
    std::int64_t http_port = 9000;
    bool http_ssl = false;
    std::string http_ssl_cert, http_ssl_key;
    /// http.sslciphers: OpenSSL cipher list for TLS 1.2; empty: ECDHE with AES-GCM or
    /// ChaCha20-Poly1305 only (the server's built-in list).
    std::string http_ssl_ciphers;
    /// http.hsts.maxage: Strict-Transport-Security max-age sent on TLS answers; 0: none.
    std::chrono::seconds hsts_max_age{31536000};
    std::chrono::seconds timeout_read{0}, timeout_write{0};  ///< 0: no limit
    std::int64_t max_request_size = 0;                       ///< bytes; 0 or less: no limit
    std::int64_t multipart_max_mib = 32;
    std::int64_t workers = 64;  ///< server.workers: actions running at once

    std::chrono::seconds cancel_timeout{60};
    bool behind_proxy = false;
    std::string app_root;
    std::string secret;  ///< app.secret: never logged

    bool results_pretty = false;
    bool results_compressed = false;

    std::string cookie_prefix = "QUIZ";
    std::string cookie_domain;
    bool cookie_secure = false;  ///< defaults to http.ssl
    std::string cookie_samesite;
    /// nullopt: a browser-session cookie ("session").
    std::optional<std::chrono::seconds> session_expires = std::chrono::hours(720);

    bool watch = true;
    bool watch_templates = true;
    std::string locale_parameter;
    std::string locale_cookie;  ///< defaults to cookie prefix + "_LANG"

    /// Layouts for binding time values, in strftime notation (%Y, %m, %d, %H, %M, %S).
    std::string format_datetime = "%Y-%m-%d %H:%M";
    std::string format_date = "%Y-%m-%d";
    std::int64_t params_max_index = 4096;

    std::vector<ModuleSetting> modules;  ///< sorted by key
    std::string db_spec;                 ///< may hold a password: never logged as is
    std::int64_t db_pool_size = 0;       ///< idle connections kept per data source name; 0: none
    std::chrono::seconds db_pool_max_idle{60};  ///< an idle connection older than this is closed

    std::string metrics_path;  ///< metrics.path: where the metrics are answered; empty: nowhere
    /// metrics.allow: the client networks that may read them (see metrics::AddressList).
    std::string metrics_allow = "127.0.0.0/8, ::1";
    std::string health_live_path;   ///< health.live.path: answers 200 while the process serves; empty: off
    std::string health_ready_path;  ///< health.ready.path: 200 when the database answers, else 503; empty: off
    std::string health_ready_query = "SELECT 1";  ///< health.ready.query: ready when it gives a row
    bool health_log = false;        ///< health.log: health requests get a request-log line

    /// Reads the keys of `config`. Throws StartupError for a malformed `session.expires`, and for
    /// `http.ssl` without certificate or key.
    static Settings Read(const Config& config);
};

/// A reason to stop start-up; `what()` is the message logged, at critical level unless the
/// failure is one that start-up reports as an ordinary error (routes file, session lifetime).
struct StartupError : std::runtime_error {
    enum class Severity { kCritical, kError };
    explicit StartupError(const std::string& message, Severity severity = Severity::kCritical)
        : std::runtime_error(message), severity(severity) {}
    Severity severity;
};

}  // namespace mvc::config
