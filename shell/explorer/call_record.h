// One call the explorer made, as the window shows it and the history keeps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

#include <QDateTime>
#include <QString>

#include "dataquery/call.h"
#include "shell/explorer/raw_capture.h"
#include "soap/remotable.h"

namespace shell {

struct CallRecord {
    enum class Outcome {
        result,        // a result record that says it was successful
        unsuccessful,  // a result record with successful false
        none,          // the response carried no result
        fault,         // the service answered with a SOAP fault
        error,         // the call failed on the way (transport, message, size limits)
        cancelled,
    };

    dataquery::Call call;
    // The arguments the operation takes, "name=value, ...", the password masked.
    QString arguments;
    QDateTime started;
    std::chrono::milliseconds duration{0};
    Outcome outcome = Outcome::error;
    std::shared_ptr<const soap::Remotable> result;
    // The fault's or the error's text, or the result's errorMessage; the password masked.
    QString message;
    std::shared_ptr<const RawExchange> raw;
    std::int64_t sentBytes = 0;      // the request body
    std::int64_t receivedBytes = 0;  // the response body
    // Where the call went (in WSDL mode the description's address), any password masked;
    // empty when it never got that far.
    QString endpoint;
    // "10 rows", "count 300", "Query, 3 filters", "unsuccessful: ...", "fault: ...",
    // "cancelled"; set when the call ends and kept when the result is released.
    QString summary;
    // The history let go of the result and the exchange to bound its memory.
    bool released = false;
};

// The record of a call whose failure escaped where the call keeps its failures.
CallRecord failedRecord(const dataquery::Call& call, const std::exception_ptr& error,
                        const Redactor& redactor);

// The summary of a record whose outcome, result and message are set.
QString summaryOf(const CallRecord& record);

// Whether a result record says it succeeded, and its errorMessage.
CallRecord::Outcome outcomeOf(const soap::Remotable* result, QString* errorMessage);

// "1.2 KB", "340 B", "15.0 MB".
QString byteText(std::int64_t bytes);
// "35 ms", "2.4 s".
QString durationText(std::chrono::milliseconds duration);

}  // namespace shell
