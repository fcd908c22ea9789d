/*
 * Draws one channel's samples as a line scaled to the widget, with a bar on the left that gives
 * the vertical scale. setTrace and clearTrace replace the stored state and request a repaint;
 * paintEvent works from that state alone. The bar's value is fixed when the samples arrive, while
 * its pixel length is worked out at each paint, so it follows a resize. With no samples or no
 * positive rate, the note is drawn instead.
 */
#include "gui/trace_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane::gui {

namespace {

// The largest 1, 2 or 5 times a power of ten that is at most `v` (v > 0).
double NiceBelow(double v) {
  // For v = 150, p is 100: 500 and 200 are too large, so the result is 100.
  const double p = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {5.0, 2.0, 1.0}) {
    if (m * p <= v) return m * p;
  }
  // Reached when floating-point rounding leaves p just above v.
  return p;
}

QString MicrovoltText(double uv) {
  return uv >= 1000 ? QObject::tr("%1 mV").arg(uv / 1000) : QObject::tr("%1 µV").arg(uv);
}

}  // namespace

TraceView::TraceView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // This attribute promises Qt that paintEvent covers every pixel, so the fill of the whole
  // rectangle there must stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TraceView::sizeHint() const {
  return {480, fontMetrics().height() * 4};
}

QSize TraceView::minimumSizeHint() const {
  return {240, fontMetrics().height() * 4};
}

void TraceView::setTrace(std::vector<float> values, double rate, double seconds) {
  values_ = std::move(values);
  rate_ = rate;
  // paintEvent divides by seconds_ times rate_, so a width of zero or less falls back to 10.
  seconds_ = seconds > 0 ? seconds : 10;
  note_.clear();
  bar_uv_ = 0;
  if (values_.empty()) {
    note_ = tr("no samples in this window");
  } else {
    // The scale bar: a round number of µV, about half the trace's span.
    const auto [lo, hi] = std::minmax_element(values_.begin(), values_.end());
    // The floor of 2 gives a flat trace a 1 µV bar, which matches the 2 µV range paintEvent opens
    // around a flat line.
    bar_uv_ = NiceBelow(std::max(double{*hi} - *lo, 2.0) / 2);
  }
  update();
}

void TraceView::clearTrace(const QString& note) {
  values_.clear();
  bar_uv_ = 0;
  note_ = note;
  update();
}

void TraceView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (values_.empty() || rate_ <= 0) {
    painter.setPen(palette().placeholderText().color());
    painter.drawText(rect(), Qt::AlignCenter, note_);
    return;
  }

  // The trace area leaves room on the left for the scale bar and its text.
  const int text_w = fontMetrics().horizontalAdvance(QStringLiteral("5000 µV")) + 8;
  const QRectF area = QRectF(rect()).adjusted(text_w + 6, 4, -4, -4);
  const auto [lo_it, hi_it] = std::minmax_element(values_.begin(), values_.end());
  double lo = *lo_it, hi = *hi_it;
  if (hi - lo < 1e-6) {  // a flat line sits in the middle
    lo -= 1;
    hi += 1;
  }
  const double per_px_y = (hi - lo) / area.height();
  // This is pixels per sample, whereas per_px_y is µV per pixel. It comes from the window's width
  // and not from the sample count: at 256 Hz over 10 s, 1280 samples fill the left half.
  const double per_px_x = area.width() / (seconds_ * rate_);

  QPainterPath path;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    const QPointF p(area.left() + static_cast<double>(i) * per_px_x,
                    area.bottom() - (values_[i] - lo) / per_px_y);
    if (i == 0) {
      path.moveTo(p);
    } else {
      path.lineTo(p);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kTraceColour, 1.2));
  painter.drawPath(path);

  const double bar_px = bar_uv_ / per_px_y;
  const double x = text_w + 2;
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette().text().color(), 2));
  const QPointF top(x, area.center().y() - bar_px / 2), bottom(x, area.center().y() + bar_px / 2);
  painter.drawLine(top, bottom);
  painter.drawLine(top - QPointF(3, 0), top + QPointF(3, 0));
  painter.drawLine(bottom - QPointF(3, 0), bottom + QPointF(3, 0));
  painter.setPen(palette().text().color());
  painter.drawText(QRectF(0, area.top(), text_w - 4, area.height()),
                   Qt::AlignRight | Qt::AlignVCenter, MicrovoltText(bar_uv_));
}

}  // namespace corvane::gui
