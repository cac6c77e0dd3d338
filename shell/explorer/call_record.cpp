/*
 * Turns what a call left behind into the outcome and the short texts the explorer shows.
 * outcomeOf() classifies a result, and summaryOf() words a record whose outcome, result and
 * message are already set, which is why failedRecord() calls it last. byteText() and
 * durationText() depend on no record and only format numbers.
 */
#include "shell/explorer/call_record.h"

#include <QCoreApplication>

#include "dataquery/result_status.h"
#include "shell/app/error_text.h"
#include "shell/explorer/operation_call.h"

namespace shell {

namespace {
// Free functions inherit no tr(), so this one looks texts up under a fixed context, which the
// translations have to use as well.
QString tr(const char* text) {
    return QCoreApplication::translate("shell::CallRecord", text);
}
}  // namespace

CallRecord::Outcome outcomeOf(const soap::Remotable* result, QString* errorMessage) {
    if (result == nullptr) return CallRecord::Outcome::none;
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(result);
    // A result without a status counts as a plain result, and errorMessage is left as it was. With
    // a status it is overwritten, even when the call was successful.
    if (!status) return CallRecord::Outcome::result;
    if (errorMessage != nullptr) {
        *errorMessage = QString::fromUtf8(status->errorMessage.data(),
                                          static_cast<qsizetype>(status->errorMessage.size()));
    }
    return status->successful ? CallRecord::Outcome::result : CallRecord::Outcome::unsuccessful;
}

CallRecord failedRecord(const dataquery::Call& call, const std::exception_ptr& error,
                        const Redactor& redactor) {
    CallRecord record;
    record.call = call;
    record.arguments = QString::fromStdString(redactor(argumentSummary(call)));
    record.outcome = CallRecord::Outcome::error;
    record.message = QString::fromStdString(redactor(errorBoxText(error).toStdString()));
    record.summary = summaryOf(record);
    return record;
}

QString summaryOf(const CallRecord& record) {
    using Outcome = CallRecord::Outcome;
    const std::optional<dataquery::ResultStatus> status = dataquery::statusOf(record.result.get());
    const QString& message = record.message;
    switch (record.outcome) {
        case Outcome::result:
            // The first thing found decides: rows, then the count, then the description. A status
            // with ten rows reads "10 rows" even if it also has a count.
            if (!status) return tr("done");
            if (const auto* rows = status->rows) {
                return rows->rows.size() == 1 ? tr("1 row") : tr("%1 rows").arg(rows->rows.size());
            }
            if (status->count) return tr("count %1").arg(*status->count);
            if (const auto* info = status->description) {
                const QString query = QString::fromStdString(info->queryName);
                return info->filters.size() == 1
                           ? tr("%1, 1 filter").arg(query)
                           : tr("%1, %2 filters").arg(query).arg(info->filters.size());
            }
            return tr("done");
        case Outcome::unsuccessful:
            return tr("unsuccessful: %1").arg(message);
        case Outcome::none:
            return tr("no result");
        case Outcome::fault:
            return tr("fault: %1").arg(message);
        case Outcome::error:
            return tr("error: %1").arg(message);
        case Outcome::cancelled:
            return tr("cancelled");
    }
    return {};
}

// The steps are 1024, with one decimal from KB on: 340 gives "340 B", 1536 gives "1.5 KB" and
// 15728640 gives "15.0 MB". MB is the largest unit.
QString byteText(std::int64_t bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < std::int64_t{1024} * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// Seconds are the largest unit: 999 gives "999 ms", 2400 gives "2.4 s" and 90000 gives "90.0 s".
QString durationText(std::chrono::milliseconds duration) {
    if (duration.count() < 1000) return QStringLiteral("%1 ms").arg(duration.count());
    return QStringLiteral("%1 s").arg(double(duration.count()) / 1000, 0, 'f', 1);
}

}  // namespace shell
