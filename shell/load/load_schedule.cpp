/*
 * Turns a user's rate, duration or stage text into a Schedule and answers when each iteration is
 * due. scheduleFrom checks which texts were given and hands them to parseDuration and parseStages;
 * the factories then store the run as consecutive pieces, each with a linear rate and the count of
 * iterations due before it. due solves a piece's count for time, while rateAt and iterationsBy
 * read rate and count at a given time. A closed schedule has no pieces, so due gives none and the
 * other two give 0.
 */
#include "shell/load/load_schedule.h"

#include <cmath>
#include <regex>

namespace shell::load {

namespace {

// A run lasts at most a week; rates are at most a million iterations a second.
constexpr double longestSeconds = 7 * 24 * 3600.0;
constexpr double highestRate = 1e6;

double seconds(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

}  // namespace

// Zero is accepted, so "0s" returns a Duration of 0 and callers that need a real length check for
// it themselves.
std::optional<Duration> parseDuration(const std::string& text) {
    static const std::regex form(R"(([0-9]{1,9})(\.[0-9]{1,6})?(ms|s|m|h))");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return std::nullopt;
    const std::string unit = parts[3];
    // Nanoseconds per unit, so "1.5s" becomes 1.5 * 1e9 = 1500000000.
    const double scale = unit == "ms" ? 1e6 : unit == "s" ? 1e9 : unit == "m" ? 60e9 : 3600e9;
    const double value = std::stod(parts[1].str() + (parts[2].matched ? parts[2].str() : ""));
    // Checked before the rounding below, because nine digits of hours would not fit in 64-bit
    // nanoseconds.
    if (value * scale / 1e9 > longestSeconds) return std::nullopt;
    return Duration(static_cast<std::int64_t>(std::llround(value * scale)));
}

std::string durationText(Duration duration) {
    using namespace std::chrono;
    const auto count = duration.count();
    // Zero divides evenly by every unit, so it is kept out of hours and minutes and comes out as
    // "0s".
    if (count % 3'600'000'000'000 == 0 && count != 0)
        return std::to_string(count / 3'600'000'000'000) + "h";
    if (count % 60'000'000'000 == 0 && count != 0)
        return std::to_string(count / 60'000'000'000) + "m";
    if (count % 1'000'000'000 == 0) return std::to_string(count / 1'000'000'000) + "s";
    // Whatever is not whole seconds ends here, so 1.5 s is written "1500ms"; a part below a
    // millisecond is dropped.
    return std::to_string(duration_cast<milliseconds>(duration).count()) + "ms";
}

std::vector<Stage> parseStages(const std::string& text) {
    std::vector<Stage> stages;
    std::size_t start = 0;
    double total = 0;
    // The <= lets an empty text or a trailing comma yield one last empty piece, which is then
    // refused as a stage without a colon. After the final piece, start is one past the size and
    // the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string piece = text.substr(start, end - start);
        const std::string which = "stage " + std::to_string(stages.size() + 1) + " '" + piece + "'";
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            throw ScheduleError(which + " is not DURATION:RATE, e.g. 30s:10");
        }
        const std::optional<Duration> length = parseDuration(piece.substr(0, colon));
        // A stage of zero length is refused because due, rateAt and iterationsBy divide by the
        // piece's seconds.
        if (!length || length->count() == 0) {
            throw ScheduleError(which + ": the duration must be such as 500ms, 30s, 2m or 1h");
        }
        const std::string rateText = piece.substr(colon + 1);
        static const std::regex number(R"([0-9]{1,7}(\.[0-9]{1,6})?)");
        // Seven digits can still exceed the limit, hence the second test. A rate of 0 is allowed,
        // for ramping down or pausing.
        if (!std::regex_match(rateText, number) || std::stod(rateText) > highestRate) {
            throw ScheduleError(which +
                                ": the rate must be a number of iterations per second, "
                                "at most 1000000");
        }
        total += seconds(*length);
        if (total > longestSeconds) throw ScheduleError("the stages last more than a week");
        stages.push_back({*length, std::stod(rateText)});
        start = end + 1;
    }
    return stages;
}

Schedule Schedule::constant(double rate, Duration length) {
    Schedule schedule;
    schedule.length_ = length;
    schedule.pieces_.push_back({0, seconds(length), rate, rate, 0});
    return schedule;
}

Schedule Schedule::stages(const std::vector<Stage>& stages) {
    Schedule schedule;
    double at = 0;
    double before = 0;
    double rate = 0;
    for (const Stage& stage : stages) {
        const double length = seconds(stage.length);
        schedule.pieces_.push_back({at, length, rate, stage.rate, before});
        // The area under a linear ramp is its mean rate times its length. For "30s:10,2m:100" the
        // first piece adds 5 * 30 = 150 and the second 55 * 120 = 6600, so a third would start
        // with 6750 before it.
        before += (rate + stage.rate) / 2 * length;
        at += length;
        rate = stage.rate;
        schedule.length_ += stage.length;
    }
    return schedule;
}

Schedule Schedule::closed(Duration length) {
    Schedule schedule;
    // With pieces_ left empty, the length is the only thing this schedule says about the run.
    schedule.open_ = false;
    schedule.length_ = length;
    return schedule;
}

std::optional<Duration> Schedule::due(std::uint64_t index) const {
    if (!open_) return std::nullopt;
    // Iteration i is due when i iterations have been due before it.
    const auto wanted = static_cast<double>(index);
    for (const Piece& piece : pieces_) {
        const double inPiece = wanted - piece.iterationsBefore;
        const double slope = (piece.toRate - piece.fromRate) / piece.seconds;
        const double total = (piece.fromRate + piece.toRate) / 2 * piece.seconds;
        // This index falls due in a later piece, or never. At a constant 10 a second for 1 s,
        // index 9 is the last one due and index 10 gets none. A stage held at rate 0 has a total
        // of 0 and is passed over here, before the division by fromRate.
        if (inPiece >= total) continue;
        // Solve fromRate * t + slope / 2 * t^2 = inPiece for t in [0, seconds].
        double t = 0;
        // With no slope the quadratic formula would divide by zero, so a flat piece is solved as a
        // straight line.
        if (std::abs(slope) < 1e-12) {
            t = inPiece / piece.fromRate;
        } else {
            // This is the square of the rate at t. Ramping 0 to 10 over 30 s, index 24 gives 2 *
            // (1/3) * 24 = 16, so t = 4 / (1/3) = 12 s. On a falling ramp rounding can push it
            // slightly below zero, and the max keeps sqrt from returning NaN.
            const double discriminant = piece.fromRate * piece.fromRate + 2 * slope * inPiece;
            t = (-piece.fromRate + std::sqrt(std::max(0.0, discriminant))) / slope;
        }
        const double at = piece.startSeconds + std::clamp(t, 0.0, piece.seconds);
        return Duration(static_cast<std::int64_t>(std::llround(at * 1e9)));
    }
    return std::nullopt;
}

double Schedule::rateAt(Duration at) const {
    const double when = seconds(at);
    for (const Piece& piece : pieces_) {
        // The end of a piece belongs to the next one, and at or after the end of the last piece
        // the rate is 0.
        if (when < piece.startSeconds + piece.seconds) {
            return piece.fromRate +
                   (piece.toRate - piece.fromRate) * (when - piece.startSeconds) / piece.seconds;
        }
    }
    return 0;
}

double Schedule::iterationsBy(Duration at) const {
    const double when = seconds(at);
    double total = 0;
    for (const Piece& piece : pieces_) {
        const double t = std::clamp(when - piece.startSeconds, 0.0, piece.seconds);
        const double slope = (piece.toRate - piece.fromRate) / piece.seconds;
        // Assigned, not added, since iterationsBefore already holds the earlier pieces. In the 0
        // to 10 ramp over 30 s, 12 s gives 24, the inverse of due(24). Past the end t stays
        // clamped to the last piece's length, so the result is the whole plan.
        total = piece.iterationsBefore + piece.fromRate * t + slope / 2 * t * t;
        if (when < piece.startSeconds + piece.seconds) break;
    }
    return total;
}

Schedule scheduleFrom(const std::optional<std::string>& rate,
                      const std::optional<std::string>& duration,
                      const std::optional<std::string>& stages, const ScheduleNames& names) {
    if (rate && stages)
        throw ScheduleError(names.rate + " and " + names.stages + " exclude each other");
    if (stages) {
        if (duration) {
            throw ScheduleError(names.stages + " give the duration; " + names.duration +
                                " does not apply");
        }
        // The messages of parseStages name the stage but not the option or field it came from, so
        // that name is put in front.
        try {
            return Schedule::stages(parseStages(*stages));
        } catch (const ScheduleError& error) {
            throw ScheduleError(names.stages + ": " + error.what());
        }
    }
    if (!rate) {
        throw ScheduleError("load needs " + names.rate + " N (or max) with " + names.duration +
                            " D, or " + names.stages);
    }
    if (!duration)
        throw ScheduleError(names.rate + " needs " + names.duration + " D (e.g. 60s, 10m)");
    const std::optional<Duration> length = parseDuration(*duration);
    if (!length || length->count() == 0) {
        throw ScheduleError(names.duration + " '" + *duration +
                            "' is no duration such as 500ms, 30s, 2m or 1h (at most a week)");
    }
    // Tested after the duration, which the closed model needs too, and before the number check,
    // which would refuse the word.
    if (*rate == "max") return Schedule::closed(*length);
    static const std::regex number(R"([0-9]{1,7}(\.[0-9]{1,6})?)");
    // Unlike in a stage, a rate of 0 is refused here: a constant 0 would make no iteration due at
    // all.
    if (!std::regex_match(*rate, number) || !(std::stod(*rate) > 0) ||
        std::stod(*rate) > highestRate) {
        throw ScheduleError(names.rate + " '" + *rate +
                            "' is neither a number of iterations per second (above 0, at most "
                            "1000000) nor max");
    }
    return Schedule::constant(std::stod(*rate), *length);
}

}  // namespace shell::load
