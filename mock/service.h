// The mock DataQueryService: checks the UsernameToken, answers the nine operations from
// the browser store, and turns every failure into a SOAP fault. One log line per call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dataquery/records.h"
#include "mock/browser_store.h"
#include "mock/request_reader.h"
#include "mock/response_writer.h"
#include "mock/token_check.h"

namespace mock {

// Larger pages are cut to this many rows, so one request cannot ask for a huge answer.
inline constexpr std::int32_t maxPageRows = 10000;

struct Answer {
    std::optional<dataquery::Operation> operation;  // none when the request could not be read
    int status = 200;
    std::string body;
    std::string logLine;  // never holds the password
};

class MockService {
public:
    MockService(BrowserStore& store, Account account, SecurityPolicy security = {});

    // Never throws: whatever goes wrong becomes a fault answer.
    Answer handle(std::string_view requestBody) noexcept;

    // The paging rules, on their own for the tests and the log.
    dataquery::DataQueryResult page(const dataquery::Call& call);
    dataquery::DataQueryCountResult rowCount(const dataquery::Call& call);
    dataquery::DataQueryBrowserInfo browserInfo(const dataquery::Call& call);
    dataquery::DataQueryResult test();

private:
    // What a call answers, and what its log line says of it.
    struct Outcome {
        std::shared_ptr<soap::Remotable> result;
        std::optional<std::string> subject;  // the query or browser asked for
        std::size_t rows = 0;
        std::optional<std::string> failure;  // the errorMessage of an unsuccessful result
    };
    Outcome answer(const dataquery::Call& call);
    BrowserStore& store_;
    TokenCheck security_;
};

}  // namespace mock
