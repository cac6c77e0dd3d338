// The mock program running in the background for a benchmark: on a free port of 127.0.0.1,
// with the sample database in a folder of its own and its log in a file there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_run.h"

namespace bench {

class RunningMock {
public:
    // Writes what the mock is to serve into its folder before it starts, and answers the
    // mock's further arguments ("--data", FILE).
    using Prepare = std::function<std::vector<std::string>(const std::filesystem::path& folder)>;

    explicit RunningMock(const std::string& password, const Prepare& prepare = {});
    RunningMock(const RunningMock&) = delete;
    RunningMock& operator=(const RunningMock&) = delete;
    ~RunningMock();

    // Empty when the mock did not start.
    const std::string& url() const { return url_; }
    double cpuSeconds() const { return mock_->cpuSeconds(); }
    // A folder of its own the benchmark may use for its files; gone with the mock.
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<BackgroundChild> mock_;
    std::string url_;
};

}  // namespace bench
