/*
 * Turns a caught exception into error box text: it is rethrown to regain its type, its nested
 * chain is followed to the innermost message, and a full stop may be appended.
 */
#include "shell/app/error_text.h"

#include "soap/errors.h"

namespace shell {

QString withFullStop(const QString& text) {
    // The empty test comes first because back() needs a character. "Failed" becomes "Failed.",
    // while "Failed." stays as it is.
    if (!text.isEmpty() && text.back().unicode() > u'.') return text + QLatin1Char('.');
    return text;
}

namespace {
const std::exception* innermostOf(const std::exception& error) {
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        return innermostOf(inner);
    } catch (...) {
        // A non-standard inner exception carries no message; the outer one stays.
    }
    // With nothing nested, rethrow_if_nested() simply returns, which ends the recursion here.
    return &error;
}
}  // namespace

QString innermostMessage(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    const std::exception* inner = innermostOf(error);
    if (inner != &error) {
        const QString innerText = QString::fromUtf8(inner->what());
        if (!innerText.isEmpty()) text = innerText;
    }
    return text;
}

QString errorBoxText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return withFullStop(innermostMessage(e));
    } catch (...) {
        // Without a std::exception there is no what() to read, so the text is empty.
        return {};
    }
}

bool isSilentAbort(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const soap::SilentAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace shell
