#pragma once

#include <memory>
#include <string>

#include "mvc/db/handle.hpp"

namespace testing_support {

/// A fresh database with the service's schema on the private test server, dropped afterwards.
/// The server comes from QUIZ_TEST_DB_SOCKET, QUIZ_TEST_DB_PORT and QUIZ_TEST_DB_PASSWORD (set by
/// scripts/test.sh); without them Available() is false and the tests skip.
class ScratchDb {
public:
    ScratchDb();
    ~ScratchDb();
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    static bool Available();
    /// The data source name over the unix socket.
    std::string Dsn() const;
    /// The data source name over TCP on 127.0.0.1.
    std::string TcpDsn() const;
    const std::string& Name() const { return name_; }
    /// A handle on the scratch database, for setting up rows and checking them.
    mvc::db::Handle Open() const { return mvc::db::Handle::Open(Dsn()); }
    /// Runs each ";"-separated statement of `sql`.
    void Run(const std::string& sql) const;

private:
    std::string name_;
};

}  // namespace testing_support
