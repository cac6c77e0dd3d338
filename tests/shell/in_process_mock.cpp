/*
 * Runs the mock service on a thread of the test process. Each constructor settles on a database
 * file, then calls serve(), which builds store, service and HTTP server, each on the one before,
 * and starts the thread. Fault rules must be parsed before that call, because the server receives
 * the plan's pointer there, null when there are no rules. The destructor ends the server's loop
 * and joins the thread.
 */
#include "in_process_mock.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

#include "mock/sample_data.h"

namespace shelltest {

InProcessMock::InProcessMock(const std::string& extraSql, std::string accountPassword)
    : accountPassword_(std::move(accountPassword)) {
    if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
    const std::filesystem::path database = folder_.filePath("sample.db").toStdString();
    mock::createSampleDatabase(database);
    if (!extraSql.empty()) {
        sqlite3* db = nullptr;
        char* error = nullptr;
        const bool done = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                          sqlite3_exec(db, extraSql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        // Copied before sqlite3_free() releases the text; the throw waits until the handle is
        // closed too.
        const std::string message = error != nullptr ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (!done) throw std::runtime_error("extra SQL failed: " + message);
    }
    serve(database);
}

InProcessMock::InProcessMock(const Database& database) {
    serve(database.file);
}

InProcessMock::InProcessMock(const Faults& faults, std::string accountPassword)
    : accountPassword_(std::move(accountPassword)) {
    if (!folder_.isValid()) throw std::runtime_error("no temporary folder");
    std::vector<mock::FaultRule> rules;
    for (const std::string& rule : faults.rules) rules.push_back(mock::parseFaultOption(rule));
    faults_ = std::make_unique<mock::FaultPlan>(std::move(rules), 1);
    const std::filesystem::path database = folder_.filePath("sample.db").toStdString();
    mock::createSampleDatabase(database);
    serve(database);
}

std::uint64_t InProcessMock::matched(std::size_t rule) const {
    if (!faults_) return 0;
    const std::vector<mock::FaultPlan::RuleCount> counts = faults_->counts();
    // Rules count from 1, so rule 1 reads counts[0]; 0 or a number past the last gives 0.
    return rule >= 1 && rule <= counts.size() ? counts[rule - 1].matched : 0;
}

void InProcessMock::serve(const std::filesystem::path& database) {
    store_ = std::make_unique<mock::BrowserStore>(database);
    service_ = std::make_unique<mock::MockService>(*store_, mock::Account{user, accountPassword_});
    server_ = std::make_unique<mock::HttpServer>(
        *service_, [](const std::string&) {}, faults_.get());
    // Port 0 lets the system pick a free one. Binding happens before the thread starts, so a
    // failure that throws reaches the caller.
    server_->bind("127.0.0.1", 0);
    thread_ = std::thread([this] {
        server_->run();
        stopped_ = true;
    });
}

InProcessMock::~InProcessMock() {
    // A stop that comes before the server started listening is not heard: ask again.
    while (!stopped_) {
        server_->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The thread uses server_ and stopped_, so it must have ended before the members are
    // destroyed.
    thread_.join();
}

}  // namespace shelltest
