/*
 * Draws a chart from SVG text. setSvg keeps the text, loads it into the renderer and asks for a
 * repaint; paintEvent and image both draw from that renderer, one to the widget and one to a
 * picture.
 */
#include "shell/runner/svg_chart_view.h"

#include <QPainter>
#include <QSvgRenderer>

namespace shell {

SvgChartView::SvgChartView(QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {
    setMinimumSize(320, 160);
}

void SvgChartView::setSvg(std::string svg) {
    svg_ = std::move(svg);
    renderer_->load(QByteArray::fromStdString(svg_));
    update();
}

QImage SvgChartView::image() const {
    if (svg_.empty() || !renderer_->isValid()) return {};
    QImage image(renderer_->defaultSize() * 2, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer_->render(&painter);
    return image;
}

void SvgChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!renderer_->isValid()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, tr("The chart appears when the run starts."));
        return;
    }
    // The chart's proportions kept, centred.
    QSizeF size = renderer_->defaultSize();
    // An 800 by 320 chart in a 1000 by 320 widget keeps its size and starts 100 pixels from the
    // left.
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    renderer_->render(&painter, target);
}

}  // namespace shell
