// Cloning browsers of a service into a database the mock serves: each browser's
// description, then its rows walked from the first page to the last, written through one
// transaction. Nothing of the settings goes into the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace shell {

class ServiceSession;

// A browser the service cannot describe or page, or one the mock's schema cannot hold;
// the message names the browser.
class CloneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloneOptions {
    std::vector<std::string> browsers;
    std::filesystem::path file;
    std::optional<std::int64_t> maxRows;  // per browser
    std::int32_t pageSize = 500;
    // Told the browser, the rows written so far and the rows the service counts (none when
    // it could not count them), after each page.
    std::function<void(const std::string&, std::int64_t, std::optional<std::int32_t>)> progress;
    // Set: the clone stops at the next page (or call) and the file stays as it was.
    const std::atomic<bool>* cancelled = nullptr;
};

struct ClonedBrowser {
    std::string browserName;
    std::string queryName;
    std::int64_t rows = 0;
};

// Clones the browsers; on any error (CloneError, a store error, what a call raises, a
// cancel as soap::SilentAbort) the file is left as it was.
std::vector<ClonedBrowser> cloneBrowsers(ServiceSession& side, const CloneOptions& options);

}  // namespace shell
