#include "shell/app/app_title.h"

namespace shell {

namespace {
// Longer paths are truncated before the file name is taken, as the title always was.
constexpr qsizetype maxPathLength = 256;
}  // namespace

QString applicationTitleFromPath(const QString& executablePath) {
    QString name = executablePath.left(maxPathLength);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

}  // namespace shell
