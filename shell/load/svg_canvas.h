// A small writer of standalone SVG documents for the load run's charts: lines, paths,
// rectangles and text in presentation attributes only (no CSS, no script, no clipping), so the
// result reads the same inlined in HTML, in a browser and in Qt's SVG renderer. Texts are
// escaped; numbers are written with a point whatever the locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::load {

// "12.5", "-3", "0.25": a coordinate with at most `decimals` decimals, locale-free.
std::string svgNumber(double value, int decimals = 1);

struct SvgPoint {
    double x = 0;
    double y = 0;
};

class SvgCanvas {
public:
    // The document's size; `title` (escaped) is its <title>, what a viewer shows on hover.
    SvgCanvas(int width, int height, std::string_view title);

    enum class Anchor { start, middle, end };
    struct TextStyle {
        double size = 12;
        Anchor anchor = Anchor::start;
        const char* fill = "#222222";
        bool bold = false;
        bool italic = false;
        double rotate = 0;  // degrees, about the text's anchor point
    };
    struct LineStyle {
        const char* stroke = "#222222";
        double width = 1;
        const char* dash = nullptr;  // "6 3"
        double opacity = 1;
    };

    void line(double x1, double y1, double x2, double y2, const LineStyle& style);
    void rect(double x, double y, double width, double height, const char* fill, double opacity = 1,
              std::string_view name = {});
    // Polylines, one for each run of points; an empty run is skipped, so a curve may have gaps.
    // `name` is their class, for whoever reads the document.
    void curve(const std::vector<std::vector<SvgPoint>>& runs, const LineStyle& style,
               std::string_view name);
    void text(double x, double y, std::string_view text, const TextStyle& style);
    // A legend entry: a short line (or a block, `block`) in the style, then its label.
    // Returns the x where the next entry may start.
    double legendEntry(double x, double y, std::string_view label, const LineStyle& style,
                       bool block = false);

    // The whole document: <svg xmlns=... width height viewBox>, no XML declaration.
    std::string finish() const;

private:
    int width_;
    int height_;
    std::string body_;
};

}  // namespace shell::load
