/*
 * Starts the mock as a child process and learns its address from the log it writes. The
 * constructor blocks until the address appears, the child ends or the wait runs out; in the last
 * two cases the address stays empty.
 */
#include "mock_running.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {

namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

RunningMock::RunningMock(const std::string& password, const Prepare& prepare)
    : folder_(std::filesystem::temp_directory_path() /
              ("dq-bench-mock-" + std::to_string(::getpid()))) {
    // Named after the process id, so two instances alive at once in one process would share it.
    std::filesystem::create_directories(folder_);
    std::vector<std::string> arguments{"--port", "0"};
    if (prepare) {
        for (std::string& argument : prepare(folder_)) arguments.push_back(std::move(argument));
    }
    mock_ = std::make_unique<BackgroundChild>(
        DQ_MOCK_PATH, arguments,
        std::vector<std::string>{"DATAQUERY_MOCK_PASSWORD=" + password,
                                 "XDG_DATA_HOME=" + folder_.string()},
        "/dev/null", (folder_ / "mock.log").string());
    // The log names the address once the port is bound.
    const std::string marker = "listening on ";
    // At most 1000 waits of 10 ms, about 10 seconds.
    for (int wait = 0; wait < 1000 && url_.empty() && mock_->running(); ++wait) {
        const std::string log = readFile(folder_ / "mock.log");
        const auto at = log.find(marker);
        // The line's end is required too, so a half-written address is not taken.
        const auto end = log.find('\n', at);
        if (at != std::string::npos && end != std::string::npos) {
            url_ = log.substr(at + marker.size(), end - at - marker.size());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

RunningMock::~RunningMock() {
    // The child goes first, as its log and data lie in the folder removed next.
    mock_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace bench
