// One runner's line to the service: a proxy made from the settings once and used for call
// after call (its connection kept alive between them), the security header signed anew for
// each, and the last exchange kept readable with the password masked for a report of a case
// that did not pass. Used by one thread at a time.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dataquery/contract.h"
#include "shell/app/settings_sources.h"
#include "shell/suite/case_call.h"
#include "soap/http_transport.h"
#include "soap/remotable.h"

namespace shell::suite {

class SuiteConnection {
public:
    // Each message's head and body are kept up to this many bytes.
    static constexpr std::size_t keptBytes = std::size_t{64} * 1024;

    // `cancelled`, when given, ends a call under way (SilentAbort) once it turns true.
    SuiteConnection(ProgramSettings settings, const std::atomic<bool>* cancelled = nullptr);
    SuiteConnection(const SuiteConnection&) = delete;
    SuiteConnection& operator=(const SuiteConnection&) = delete;
    ~SuiteConnection();

    // Raises what the call raises.
    std::shared_ptr<soap::Remotable> call(const CaseCall& call);
    // The last call's request and response as the trace shows them, the password masked.
    std::string exchange() const;
    const ProgramSettings& settings() const { return settings_; }
    const std::atomic<bool>* cancelled() const { return cancelled_; }

private:
    struct Capture;
    ProgramSettings settings_;
    const std::atomic<bool>* cancelled_;
    std::unique_ptr<Capture> capture_;
    std::shared_ptr<dataquery::DataQueryService> service_;
};

}  // namespace shell::suite
