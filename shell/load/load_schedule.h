// When a load run's iterations are due: an open model (iterations start at a given arrival
// rate, constant or ramped linearly through stages, whatever the answers do) or a closed one
// (each connection starts the next iteration as soon as the last one answered).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace shell::load {

using Duration = std::chrono::nanoseconds;

class ScheduleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "500ms", "10s", "2m", "1h", "1.5s"; none for anything else (no unit, a negative number).
std::optional<Duration> parseDuration(const std::string& text);
// "1.5s", "2m30s" is not written: the largest unit that keeps the value whole, else ms.
std::string durationText(Duration duration);

// A stretch of the run over which the rate moves linearly to `rate` from the rate before it
// (0 for the first).
struct Stage {
    Duration length{0};
    double rate = 0;  // iterations per second at the stage's end
};

// "30s:10,2m:100,30s:0". Raises ScheduleError naming the stage that is wrong.
std::vector<Stage> parseStages(const std::string& text);

class Schedule {
public:
    // A constant rate for a duration.
    static Schedule constant(double rate, Duration length);
    static Schedule stages(const std::vector<Stage>& stages);
    // The closed model: no due times, for this long.
    static Schedule closed(Duration length);

    bool open() const { return open_; }
    Duration length() const { return length_; }
    // When iteration `index` (from 0) is due, from the start; none once the run is over.
    std::optional<Duration> due(std::uint64_t index) const;
    // The rate asked for at a moment of the run (0 for the closed model).
    double rateAt(Duration at) const;
    // How many iterations are due by then (their due time before `at`).
    double iterationsBy(Duration at) const;
    // For the report: the iterations the whole schedule asks for.
    double plannedIterations() const { return iterationsBy(length_); }

private:
    bool open_ = true;
    Duration length_{0};
    // Each stage with the rate it starts from and the iterations due before it.
    struct Piece {
        double startSeconds = 0;
        double seconds = 0;
        double fromRate = 0;
        double toRate = 0;
        double iterationsBefore = 0;
    };
    std::vector<Piece> pieces_;
};

// A schedule from what a user wrote: a rate ("N" a second, or "max" for the closed model)
// with a duration, or stages. `names` say how messages name the three (options or fields).
// Raises ScheduleError saying what is missing or wrong.
struct ScheduleNames {
    std::string rate = "--rate";
    std::string duration = "--duration";
    std::string stages = "--stages";
};
Schedule scheduleFrom(const std::optional<std::string>& rate,
                      const std::optional<std::string>& duration,
                      const std::optional<std::string>& stages, const ScheduleNames& names = {});

}  // namespace shell::load
