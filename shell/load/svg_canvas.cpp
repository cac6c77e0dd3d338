/*
 * Builds an SVG document as one growing string. The constructor puts the title and a white
 * background into body_, each drawing call appends its elements, and finish() wraps them in the
 * root element. Later calls paint over earlier ones, so the order of calls is the stacking order.
 * Titles, labels and class names are escaped on the way in, while colours and dash patterns are
 * inserted as given and must already be fit for an attribute.
 */
#include "shell/load/svg_canvas.h"

#include <charconv>
#include <cmath>

#include "shell/app/report_text.h"

namespace shell::load {

namespace {

// A rough width of a text in the sans-serif fonts, to lay legends out.
double textWidth(std::string_view text, double size) {
    // size() counts bytes, so multi-byte UTF-8 letters count more than once. Ten ASCII letters at
    // size 11 give 10 * 11 * 0.56 = 61.6.
    return static_cast<double>(text.size()) * size * 0.56;
}

std::string styleAttributes(const SvgCanvas::LineStyle& style) {
    std::string attributes = " stroke=\"" + std::string(style.stroke) + "\" stroke-width=\"" +
                             svgNumber(style.width, 2) + "\"";
    if (style.dash) attributes += " stroke-dasharray=\"" + std::string(style.dash) + "\"";
    if (style.opacity < 1) attributes += " stroke-opacity=\"" + svgNumber(style.opacity, 2) + "\"";
    return attributes;
}

}  // namespace

std::string svgNumber(double value, int decimals) {
    if (!std::isfinite(value)) return "0";
    const double scale = std::pow(10.0, decimals);
    value = std::round(value * scale) / scale;
    if (value == 0) value = 0;  // no "-0"
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A number too long for the buffer in fixed notation, such as 1e100, ends here.
    if (error != std::errc()) return "0";
    std::string result(text, end);
    // Zeros are cut only after a point: with no decimals, 100 must not shrink to 1.
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0') result.pop_back();
        if (result.back() == '.') result.pop_back();
    }
    return result;
}

SvgCanvas::SvgCanvas(int width, int height, std::string_view title)
    : width_(width), height_(height) {
    body_ = "<title>" + xmlEscaped(title) + "</title>\n";
    body_ += R"(<rect x="0" y="0" width=")" + std::to_string(width) + "\" height=\"" +
             std::to_string(height) + "\" fill=\"#ffffff\"/>\n";
}

void SvgCanvas::line(double x1, double y1, double x2, double y2, const LineStyle& style) {
    body_ += "<line x1=\"" + svgNumber(x1) + "\" y1=\"" + svgNumber(y1) + "\" x2=\"" +
             svgNumber(x2) + "\" y2=\"" + svgNumber(y2) + "\"" + styleAttributes(style) + "/>\n";
}

void SvgCanvas::rect(double x, double y, double width, double height, const char* fill,
                     double opacity, std::string_view name) {
    body_ += "<rect";
    if (!name.empty()) body_ += " class=\"" + xmlEscaped(name) + "\"";
    body_ += " x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" width=\"" + svgNumber(width) +
             "\" height=\"" + svgNumber(height) + "\" fill=\"" + fill + "\"";
    if (opacity < 1) body_ += " fill-opacity=\"" + svgNumber(opacity, 2) + "\"";
    body_ += "/>\n";
}

void SvgCanvas::curve(const std::vector<std::vector<SvgPoint>>& runs, const LineStyle& style,
                      std::string_view name) {
    for (const std::vector<SvgPoint>& run : runs) {
        if (run.empty()) continue;
        std::string points;
        for (const SvgPoint& point : run) {
            if (!points.empty()) points += ' ';
            points += svgNumber(point.x) + "," + svgNumber(point.y);
        }
        // A lone point still shows: a run of one is drawn as a dot.
        if (run.size() == 1) {
            // A second point one unit to the right gives the line a length: "40,7" becomes "40,7
            // 41,7".
            points += ' ' + svgNumber(run.front().x + 1) + "," + svgNumber(run.front().y);
        }
        body_ += "<polyline class=\"" + xmlEscaped(name) +
                 R"(" fill="none" stroke-linejoin="round" points=")" + points + "\"" +
                 styleAttributes(style) + "/>\n";
    }
}

void SvgCanvas::text(double x, double y, std::string_view text, const TextStyle& style) {
    // Indexed by the enum's value, so the order must match Anchor.
    static constexpr const char* anchors[] = {"start", "middle", "end"};
    body_ += "<text x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) + "\" font-size=\"" +
             svgNumber(style.size) + "\" fill=\"" + style.fill + "\"";
    if (style.anchor != Anchor::start) {
        body_ += std::string(" text-anchor=\"") + anchors[static_cast<int>(style.anchor)] + "\"";
    }
    if (style.bold) body_ += " font-weight=\"bold\"";
    if (style.italic) body_ += " font-style=\"italic\"";
    // The rotation names x and y as its centre; without them SVG would turn the text about the
    // origin and move it away.
    if (style.rotate != 0) {
        body_ += " transform=\"rotate(" + svgNumber(style.rotate) + " " + svgNumber(x) + " " +
                 svgNumber(y) + ")\"";
    }
    body_ += ">" + xmlEscaped(text) + "</text>\n";
}

double SvgCanvas::legendEntry(double x, double y, std::string_view label, const LineStyle& style,
                              bool block) {
    if (block) {
        // Reaches from y - 5 to y + 3, centred on y - 1 where the line variant runs, so both kinds
        // line up in one legend.
        rect(x, y - 5, 18, 8, style.stroke, style.opacity);
    } else {
        line(x, y - 1, x + 18, y - 1, style);
    }
    text(x + 23, y + 3, label, {.size = 11});
    // A sample of 18, a gap of 5, the estimated label, then 14 before the next entry: ten ASCII
    // letters at x = 0 return 98.6.
    return x + 23 + textWidth(label, 11) + 14;
}

std::string SvgCanvas::finish() const {
    const std::string w = std::to_string(width_);
    const std::string h = std::to_string(height_);
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\" role=\"img\">\n" +
           body_ + "</svg>\n";
}

}  // namespace shell::load
