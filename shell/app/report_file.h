// What every machine-read report shares: seconds written the same whatever the locale, a
// report file that is either written whole or left as it was ("-": standard output), and
// the spool a report keeps its cases in until the counts that come first are known.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class QSaveFile;

namespace shell {

// "1.234": three decimals and a point, never a locale's comma.
std::string secondsText(double seconds);

// A report file opened before it is written, so a path that cannot be written is refused
// before anything is called; commit() puts it in place whole (a temporary file in the same
// folder, renamed), else the file is left as it was. The path "-" is `standardOutput`,
// written as the report comes.
class ReportFile {
public:
    // Raises std::runtime_error naming the path when it cannot be opened.
    explicit ReportFile(const std::string& path, std::FILE* standardOutput = stdout);
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    ~ReportFile();

    static constexpr std::string_view standardOutputPath = "-";

    void write(std::string_view text);
    // Raises std::runtime_error when the file could not be written.
    void commit();
    const std::string& path() const { return path_; }
    bool toStandardOutput() const { return file_ == nullptr; }

private:
    std::string path_;
    std::unique_ptr<QSaveFile> file_;  // null: standard output
    std::FILE* standardOutput_;
};

// A temporary file a report keeps its cases in until the counts it must write first are
// known; gone when closed.
class Spool {
public:
    Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool();

    void write(std::string_view text);
    // Hands the whole spool to `out`, piece by piece.
    template <typename Out>
    void copyTo(Out out);

private:
    std::FILE* file_;
};

template <typename Out>
void Spool::copyTo(Out out) {
    std::rewind(file_);
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
        out(std::string_view(buffer, got));
    }
}

}  // namespace shell
