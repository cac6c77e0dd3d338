/*
 * Formats durations and carries report text to its destination. A null file_ means standard output
 * in the ReportFile methods; otherwise a QSaveFile collects the text and replaces the target only
 * on commit(), and destroying it without that call discards the text. Spool owns a temporary C
 * stream and closes it when destroyed.
 */
#include "shell/app/report_file.h"

#include <charconv>
#include <stdexcept>

#include <QSaveFile>
#include <QString>

namespace shell {

std::string secondsText(double seconds) {
    char buffer[32];
    // std::to_chars ignores the locale: 1.5 gives "1.500" everywhere. A number too long for the
    // buffer yields "0.000".
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.000");
}

ReportFile::ReportFile(const std::string& path, std::FILE* standardOutput)
    : path_(path), standardOutput_(standardOutput) {
    if (path == standardOutputPath) return;
    file_ = std::make_unique<QSaveFile>(QString::fromStdString(path));
    if (!file_->open(QIODevice::WriteOnly)) {
        throw std::runtime_error(path +
                                 ": cannot be written: " + file_->errorString().toStdString());
    }
}

// Defined here, where QSaveFile is a complete type, as the unique_ptr needs to delete it.
ReportFile::~ReportFile() = default;

void ReportFile::write(std::string_view text) {
    if (file_ == nullptr) {
        std::fwrite(text.data(), 1, text.size(), standardOutput_);
        return;
    }
    file_->write(text.data(), static_cast<qint64>(text.size()));
}

void ReportFile::commit() {
    if (file_ == nullptr) {
        // The error mark of a stream stays set after a failed fwrite, so errors of earlier write()
        // calls surface here.
        if (std::fflush(standardOutput_) != 0 || std::ferror(standardOutput_) != 0) {
            throw std::runtime_error("the report could not be written to standard output");
        }
        return;
    }
    if (!file_->commit()) {
        throw std::runtime_error(path_ +
                                 ": cannot be written: " + file_->errorString().toStdString());
    }
}

Spool::Spool() : file_(std::tmpfile()) {
    if (file_ == nullptr) throw std::runtime_error("no temporary file for the report");
}

Spool::~Spool() {
    std::fclose(file_);
}

void Spool::write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file_);
}

}  // namespace shell
