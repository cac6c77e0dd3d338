// The exchange a case's report keeps: the last call's request and response as the trace
// shows them, every secret masked, each part up to 64 KiB, so a report of a case that did
// not pass says what went over the wire without growing with the response.
#pragma once

#include <cstddef>
#include <string>

#include "shell/app/service_session.h"

namespace shell::suite {

// Each message's head and body are kept up to this many bytes.
inline constexpr std::size_t keptBytes = std::size_t{64} * 1024;

// Has the session keep the exchange of each call for the report.
void keepExchanges(ServiceSession& session);

// The last call's exchange, readable; empty when the case made no call. Takes it from the
// session.
std::string keptExchangeText(ServiceSession& session);

}  // namespace shell::suite
