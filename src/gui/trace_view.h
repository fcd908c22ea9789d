// A trace preview: a few seconds of one channel drawn with QPainter, scaled to fit, with a
// microvolt scale bar. It is handed the values; it reads nothing itself.
#pragma once

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

namespace corvane::gui {

// The colour the trace is drawn in (nothing else in the preview has it).
inline const QColor kTraceColour{0, 90, 200};

class TraceView : public QWidget {
  Q_OBJECT

 public:
  explicit TraceView(QWidget* parent = nullptr);

  // Shows `values` (µV) at `rate` samples per second over `seconds` of width.
  void setTrace(std::vector<float> values, double rate, double seconds);
  // Shows no trace, only `note` (why there is none), centred.
  void clearTrace(const QString& note);

  bool hasTrace() const { return !values_.empty(); }
  // The µV the scale bar stands for; 0 without a trace.
  double scaleBarMicrovolts() const { return bar_uv_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<float> values_;
  double rate_ = 0;
  double seconds_ = 10;
  double bar_uv_ = 0;
  QString note_;
};

}  // namespace corvane::gui
