// The mock program on an ephemeral port with a data folder of its own, and the client program
// run against it: both separate processes, as a user runs them.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "mock_test_support.h"

namespace mocktest {

class MockProgram {
public:
    // Starts the mock with `arguments` after "--port 0" and `password` in its environment,
    // and waits a bounded time for the line that names its port.
    MockProgram(std::vector<std::string> arguments, const std::string& password);
    MockProgram(const MockProgram&) = delete;
    MockProgram& operator=(const MockProgram&) = delete;

    // 0 when the mock ended, or named no port in time.
    int port() const { return port_; }
    const std::string& endpoint() const { return endpoint_; }
    std::string log() const;
    const TemporaryFolder& folder() const { return folder_; }
    // The mock's exit code once stopped, as ChildProcess::terminate() gives it.
    std::optional<int> terminate() { return process_->terminate(); }
    void sendSignal(int signal) { process_->sendSignal(signal); }

private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> process_;
    std::string endpoint_;
    int port_ = 0;
};

struct ClientRun {
    std::optional<int> exitCode;  // none: it did not end within a minute
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
};

// The client program with `arguments`, `password` in its environment, no other setting from
// the test's environment and no display; its files in `mock`'s folder.
ClientRun runClientProgram(const MockProgram& mock, const std::string& password,
                           const std::vector<std::string>& arguments);

}  // namespace mocktest
