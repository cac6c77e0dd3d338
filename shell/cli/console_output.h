// Writing to the console modes' streams: each text whole and flushed at once, so a script
// reading both streams sees them in the order they happened.
#pragma once

#include <cstdio>
#include <string>

#include <QString>

namespace shell {

inline void writeText(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

inline void writeText(std::FILE* stream, const QString& text) {
    writeText(stream, text.toStdString());
}

}  // namespace shell
