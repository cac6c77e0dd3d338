// One service a command talks to with the program's one call path: its settings (the
// current ones, or a profile's, or the current ones with another endpoint), a proxy made
// once, and each call signed as every mode signs it. The diff command has two, the clone
// command one.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dataquery/call.h"
#include "dataquery/contract.h"
#include "dataquery/records.h"
#include "shell/app/settings.h"
#include "soap/remotable.h"

namespace shell {

// Whether a side is named by its endpoint URL (http:// or https://) rather than a profile.
bool isEndpointSide(const std::string& side);

// How a side is shown: a profile by its name, a URL without the credentials it may carry.
std::string sideLabel(const std::string& side);

// The settings of a side: a URL takes the current settings with that endpoint, a profile
// name that profile's settings (with its stored secrets); the settings options given on
// the command line apply to both. Raises SettingsError (UnknownProfileError for a profile
// the settings file does not have).
ProgramSettings resolveSideSettings(const std::string& side, const SettingsValues& commandLine);

class ServiceSide {
public:
    // `cancelled`, when given, ends a call in progress (as a silent abort) once it is set.
    ServiceSide(std::string label, ProgramSettings settings,
                const std::atomic<bool>* cancelled = nullptr);

    const std::string& label() const { return label_; }
    const ProgramSettings& settings() const { return settings_; }

    // The result of the call (null: none), sending `params` as its record. Raises what the
    // call raises, and ResultTooLargeError past the cells the settings allow; the first
    // call makes the proxy.
    std::shared_ptr<soap::Remotable> call(const dataquery::Call& call,
                                          const dataquery::DataQueryParams& params);

    // The text of an error that ended a call of this side, without the side's secrets.
    std::string errorText(const std::exception_ptr& error) const;

private:
    std::string label_;
    ProgramSettings settings_;
    const std::atomic<bool>* cancelled_;
    std::shared_ptr<dataquery::DataQueryService> service_;
};

}  // namespace shell
