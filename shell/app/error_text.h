// The text the user sees for an error that ended an action.
#pragma once

#include <QString>
#include <exception>

namespace shell {

// Appends "." when the last character's code is above that of "." (U+002E). This is a
// plain code comparison, not a punctuation test: "?" gains a full stop, "!" does not.
QString withFullStop(const QString& text);

// The exception's message, replaced by the message of the innermost exception of its
// nested chain when that one is not empty.
QString innermostMessage(const std::exception& error);

// The complete text of the error box for an escaped exception.
QString errorBoxText(const std::exception_ptr& error);

// Whether the exception is the silent abort, which ends an action without any message.
bool isSilentAbort(const std::exception_ptr& error);

}  // namespace shell
