/*
 * Streams what the caller produces into a QSaveFile, which replaces the file at the path only on
 * commit; the single pieces go unchecked because a failed write makes commit fail and so reaches
 * the caller as the reason.
 */
#include "shell/explorer/file_output.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace shell {

std::optional<QString> writeWholeFile(const QString& path,
                                      const std::function<void(const TextSink&)>& produce) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QCoreApplication::translate("shell", "Cannot write %1: %2")
            .arg(path, file.errorString());
    }
    produce([&file](std::string_view piece) {
        file.write(piece.data(), static_cast<qint64>(piece.size()));
    });
    if (!file.commit()) {
        return QCoreApplication::translate("shell", "Cannot write %1: %2")
            .arg(path, file.errorString());
    }
    return std::nullopt;
}

}  // namespace shell
