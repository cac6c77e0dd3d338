// A chart drawn from its SVG text, the same text the HTML report holds, scaled to the widget;
// kept so it can be saved as SVG or as a PNG image.
#pragma once

#include <string>

#include <QImage>
#include <QWidget>

class QSvgRenderer;

namespace shell {

class SvgChartView : public QWidget {
    Q_OBJECT
public:
    explicit SvgChartView(QWidget* parent = nullptr);

    void setSvg(std::string svg);
    const std::string& svg() const { return svg_; }
    // The chart at its own size (twice it, for a sharp image); null without a chart.
    QImage image() const;

    QSize sizeHint() const override { return {800, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string svg_;
    QSvgRenderer* renderer_;
};

}  // namespace shell
