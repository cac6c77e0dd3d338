/*
 * Writes each message as UTF-8 plus a line break and flushes at once, so it has left the buffer
 * before the next message on either stream.
 */
#include "shell/app/console_presenter.h"

namespace shell {

namespace {
void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}  // namespace

void ConsolePresenter::showInfo(const QString& text) {
    writeLine(out_, text);
}

void ConsolePresenter::showError(const QString& text) {
    writeLine(err_, text);
}

}  // namespace shell
