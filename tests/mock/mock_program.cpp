/*
 * Runs the mock and the client as child processes that write into one temporary folder, and reads
 * their output back from the files there. The mock's constructor polls its log until the address
 * line appears, so port and endpoint are set before a test sends anything. The client is waited
 * for before its two output files are read.
 */
#include "mock_program.h"

#include <regex>

namespace mocktest {

using namespace std::chrono_literals;

MockProgram::MockProgram(std::vector<std::string> arguments, const std::string& password) {
    arguments.insert(arguments.begin(), {"--port", "0"});
    process_ = std::make_unique<ChildProcess>(
        DQ_MOCK_PATH, arguments,
        std::vector<std::string>{"DATAQUERY_MOCK_PASSWORD=" + password,
                                 "XDG_DATA_HOME=" + (folder_.path() / "data").string()},
        folder_.path() / "mock.out", folder_.path() / "mock.log");
    // The outer group is the whole address up to the next blank, the inner one the port's digits
    // alone.
    const std::regex listening(R"(listening on (http://127\.0\.0\.1:(\d+)/\S+))");
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::smatch match;
        const std::string text = log();
        if (std::regex_search(text, match, listening)) {
            endpoint_ = match[1];
            port_ = std::stoi(match[2]);
            return;
        }
        // The wait is also the pause between polls: 500 rounds of 20 ms make about ten seconds. If
        // the mock ends first, port_ stays 0 and the log can still be read.
        if (process_->wait(20ms)) return;  // it ended
    }
}

std::string MockProgram::log() const {
    return readFile(folder_.path() / "mock.log");
}

ClientRun runClientProgram(const MockProgram& mock, const std::string& password,
                           const std::vector<std::string>& arguments) {
#ifdef DQ_CLIENT_PATH
    const auto& folder = mock.folder().path();
    const auto started = std::chrono::steady_clock::now();
    ChildProcess client(
        DQ_CLIENT_PATH, arguments,
        {"DATAQUERY_PASSWORD=" + password, "XDG_CONFIG_HOME=" + folder.string(),
         "DATAQUERY_ENDPOINT", "DATAQUERY_USER", "DATAQUERY_BROWSER", "DATAQUERY_PASSWORD_TYPE",
         "DATAQUERY_NONCE", "DATAQUERY_TIMESTAMP", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
        folder / "client.out", folder / "client.err");
    ClientRun run;
    run.exitCode = client.wait(60s);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    run.out = readFile(folder / "client.out");
    run.err = readFile(folder / "client.err");
    return run;
#else
    (void)mock;
    (void)password;
    (void)arguments;
    return {};
#endif
}

}  // namespace mocktest
