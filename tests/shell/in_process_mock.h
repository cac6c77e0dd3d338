// The mock service (mock/) on a loopback port inside the test process: the sample
// database, plus whatever browsers a test adds with SQL, answered by the same service and
// HTTP server the dataquery-mock program runs; given fault rules, a peer that misbehaves
// as they say (a silent one, a slow one, ...).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "mock/browser_store.h"
#include "mock/fault_plan.h"
#include "mock/http_server.h"
#include "mock/service.h"

namespace shelltest {

class InProcessMock {
public:
    static constexpr const char* user = "admin";
    static constexpr const char* password = "Pw-Explorer-7q!";

    // `extraSql` runs on the sample database before the mock opens it; the account's
    // password is `accountPassword`.
    explicit InProcessMock(const std::string& extraSql = {},
                           std::string accountPassword = password);
    // A database of the test's own instead of the sample.
    struct Database {
        std::filesystem::path file;
    };
    explicit InProcessMock(const Database& database);
    // Rules as the mock's --fault option takes them ("{match: {...}, delay: 10m}"); the
    // first that matches a request acts on it.
    struct Faults {
        std::vector<std::string> rules;
    };
    explicit InProcessMock(const Faults& faults, std::string accountPassword = password);
    InProcessMock(const InProcessMock&) = delete;
    InProcessMock& operator=(const InProcessMock&) = delete;
    ~InProcessMock();

    std::string endpoint() const { return server_->endpointUrl(); }
    // How many requests fault rule `rule` (from 1) has matched so far, whether it acted on
    // them or not: for a rule that matches every request, how many came.
    std::uint64_t matched(std::size_t rule) const;

private:
    void serve(const std::filesystem::path& database);

    std::string accountPassword_ = password;
    QTemporaryDir folder_;
    std::unique_ptr<mock::BrowserStore> store_;
    std::unique_ptr<mock::MockService> service_;
    std::unique_ptr<mock::FaultPlan> faults_;
    std::unique_ptr<mock::HttpServer> server_;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

}  // namespace shelltest
