/*
 * Lets the user choose what an import takes, and keeps every label, preview and validity flag in
 * step with what is typed. The constructor builds the widgets from top to bottom and then runs
 * Refresh, which the edit signals of the rows, the time fields and the split call again later.
 * Refresh resolves the row texts into rows_, derives the length and window_ from them, and hands
 * the display to ShowRows and ShowWindow. choice(), channelLines() and the other getters for
 * results read that stored state and parse nothing, so they are as current as the last Refresh.
 */
#include "gui/import_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "gui/details_form.h"
#include "gui/trace_view.h"
#include "importer/window.h"

namespace corvane::gui {

namespace {

QString ToQString(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Rows count from zero in the code but from one in object names: Numbered("channel", 0) gives
// "channel1". Other code finds the widgets by these names, so the form must stay the same.
QString Numbered(const char* name, std::size_t row) {
  return QString::fromLatin1(name) + QString::number(row + 1);
}

// Widths are given in characters and go through CharsWidth with the widget concerned. Fixed widths
// keep the layout from jumping when the texts change.
constexpr int kComboWidthChars = 30;
constexpr int kReasonWidthChars = 36;
constexpr int kTooLongWidthChars = 44;
constexpr char kReasonStyle[] = "color: #b00020";

// "• warning" lines.
QString Bulleted(const std::vector<corvane::form::FormWarning>& warnings) {
  QStringList lines;
  for (const corvane::form::FormWarning& w : warnings)
    lines << QStringLiteral("\u2022 ") + ToQString(w.text);
  return lines.join(QLatin1Char('\n'));
}
constexpr int kTimeWidthChars = 10;

}  // namespace

// The members are moved from the parameters first, so the body must use picked_ and reader_, not
// the arguments. Refresh comes last because it reads widgets that all the Add functions create. It
// may emit validityChanged while nobody can be connected yet, so an owner has to ask isValid()
// once after construction.
ImportPanel::ImportPanel(form::PickedFiles picked, PreviewReader reader, QWidget* parent)
    : QWidget(parent), picked_(std::move(picked)), reader_(std::move(reader)) {
  if (!reader_) {
    // The fallback reader captures this and reads picked_, so it must not outlive the panel.
    reader_ = [this](const sites::ResolvedChannel& c, std::int64_t start_s, std::int64_t seconds) {
      return form::ReadPreview(picked_, c, start_s, seconds);
    };
  }
  // The default margins line the panel up with the rows above it.
  file_patient_ = form::PatientOfFile(picked_);
  auto* column = new QVBoxLayout(this);
  AddFileLines(column);
  AddChannelRows(column);
  AddWarnings(column);
  AddWindowRow(column);
  Refresh();
}

void ImportPanel::AddFileLines(QVBoxLayout* column) {
  for (const form::PickedFile& f : picked_.files) {
    auto* line = new QLabel(ToQString(form::FileLine(f)), this);
    line->setObjectName(QString::fromLatin1(kFileLineName));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(line);
  }
}

void ImportPanel::AddChannelRows(QVBoxLayout* column) {
  auto* grid = new QGridLayout;
  // The same list serves each row: the entries of by_label first, then those of sites.
  QStringList offered;
  for (const std::string& s : picked_.by_label) offered << ToQString(s);
  for (const std::string& s : picked_.sites) offered << ToQString(s);
  for (std::size_t row = 0; row < form::kChannelRows; ++row) AddChannelRow(grid, row, offered);
  // Column 2 holds the preview, which takes the spare width; the other columns keep their own.
  grid->setColumnStretch(2, 1);
  column->addLayout(grid);
}

void ImportPanel::AddChannelRow(QGridLayout* grid, std::size_t row, const QStringList& offered) {
  const int r = static_cast<int>(row);
  auto* name = new QLabel(tr(form::texts::kChannelLabel).arg(row + 1), this);
  auto* combo = new QComboBox(this);
  combo->setObjectName(Numbered(kChannelName, row));
  combo->setEditable(true);
  // Without NoInsert, pressing Enter on a typed text would add it to the drop-down list.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(20);
  const QString default_text = ToQString(form::DefaultText(picked_, row));
  // The row's default is put first, so index 0 selects it below. The "(none)" entry is appended
  // only when the default is a different text, which avoids listing it twice for that reason.
  combo->addItem(default_text);
  combo->addItems(offered);
  if (default_text != ToQString(form::kNoChannel)) combo->addItem(ToQString(form::kNoChannel));
  combo->setCurrentIndex(0);
  combo->setFixedWidth(CharsWidth(*combo, kComboWidthChars));
  name->setBuddy(combo);

  auto* preview = new TraceView(this);
  preview->setObjectName(Numbered(kPreviewName, row));
  // Beside the preview: what the channel is made of, or why the row does not resolve.
  auto* makeup = new QLabel(this);
  makeup->setObjectName(Numbered(kMakeupName, row));
  auto* reason = new QLabel(this);
  reason->setObjectName(Numbered(kReasonName, row));
  reason->setStyleSheet(QString::fromLatin1(kReasonStyle));
  auto* notes = new QVBoxLayout;
  for (QLabel* l : {makeup, reason}) {
    l->setWordWrap(true);
    l->setFixedWidth(CharsWidth(*l, kReasonWidthChars));
    notes->addWidget(l);
  }

  grid->addWidget(name, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(combo, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(preview, r, 2);
  grid->addLayout(notes, r, 3, Qt::AlignLeft | Qt::AlignVCenter);
  // Connected only after the list is filled and its index set. Adding the first item already
  // changes the current text, and a Refresh at that point would reach combos_, start_ and other
  // pointers that are still null.
  connect(combo, &QComboBox::currentTextChanged, this, &ImportPanel::Refresh);
  connect(combo->lineEdit(), &QLineEdit::returnPressed, this, &ImportPanel::submitted);
  // Stored under the row's index, which Refresh and ShowRows also use for rows_ and drawn_.
  combos_[row] = combo;
  previews_[row] = preview;
  reasons_[row] = reason;
  makeups_[row] = makeup;
}

void ImportPanel::AddWarnings(QVBoxLayout* column) {
  warnings_label_ = new QLabel(this);
  warnings_label_->setObjectName(QString::fromLatin1(kWarningsName));
  warnings_label_->setWordWrap(true);
  warnings_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(warnings_label_);
}

void ImportPanel::AddWindowRow(QVBoxLayout* column) {
  auto* window_row = new QHBoxLayout;
  start_ = new QLineEdit(this);
  start_->setObjectName(QString::fromLatin1(kStartName));
  start_->setPlaceholderText(tr(form::texts::kStartCue));
  duration_ = new QLineEdit(this);
  duration_->setObjectName(QString::fromLatin1(kDurationName));
  duration_->setPlaceholderText(tr(form::texts::kDurationCue));
  for (QLineEdit* e : {start_, duration_}) {
    e->setFixedWidth(CharsWidth(*e, kTimeWidthChars));
    e->setToolTip(tr(form::texts::kTimeTip));
    // textChanged also fires for setText, so restoring a window through setWindowTexts runs
    // Refresh for each text that differs.
    connect(e, &QLineEdit::textChanged, this, &ImportPanel::Refresh);
    connect(e, &QLineEdit::returnPressed, this, &ImportPanel::submitted);
  }
  auto* start_label = new QLabel(tr(form::texts::kStartLabel), this);
  start_label->setBuddy(start_);
  auto* duration_label = new QLabel(tr(form::texts::kDurationLabel), this);
  duration_label->setBuddy(duration_);
  length_ = new QLabel(this);
  length_->setObjectName(QString::fromLatin1(kLengthName));
  too_long_ = new QLabel(this);
  too_long_->setObjectName(QString::fromLatin1(kTooLongName));
  too_long_->setWordWrap(true);
  too_long_->setFixedWidth(CharsWidth(*too_long_, kTooLongWidthChars));
  too_long_->setStyleSheet(QString::fromLatin1(kReasonStyle));
  split_ = new QCheckBox(tr(kSplitText), this);
  split_->setObjectName(QString::fromLatin1(kSplitName));
  window_row->addWidget(start_label);
  window_row->addWidget(start_);
  window_row->addSpacing(CharsWidth(*this, 2));
  window_row->addWidget(duration_label);
  window_row->addWidget(duration_);
  window_row->addSpacing(CharsWidth(*this, 2));
  window_row->addWidget(length_);
  window_row->addSpacing(CharsWidth(*this, 2));
  window_row->addWidget(too_long_);
  window_row->addWidget(split_);
  window_row->addStretch(1);
  column->addLayout(window_row);
  window_reason_ = new QLabel(this);
  window_reason_->setObjectName(QString::fromLatin1(kWindowReasonName));
  window_reason_->setStyleSheet(QString::fromLatin1(kReasonStyle));
  window_reason_->setWordWrap(true);
  column->addWidget(window_reason_);
  // ShowWindow enables and disables this box during Refresh. That does not emit toggled, so the
  // connection cannot loop.
  connect(split_, &QCheckBox::toggled, this, &ImportPanel::Refresh);
}

// Built from the rows and window of the last Refresh. The split counts only while its box is
// enabled: a check mark left on a box that was disabled by a shorter window is ignored, but it
// applies again once the window is too long for one recording.
importer::ImportChoice ImportPanel::choice() const {
  importer::ImportChoice c;
  c.channels = form::ChannelsForRows(rows_);
  c.start_s = window_.start_s;
  c.duration_s = window_.duration_s;
  c.split = split_->isEnabled() && split_->isChecked();
  return c;
}

// Rows without a source, whether empty by choice or unresolved, give no line, so the result can be
// shorter than the number of rows.
QStringList ImportPanel::channelLines() const {
  QStringList lines;
  for (const form::RowChoice& r : rows_) {
    if (r.source) lines << ToQString(r.description);
  }
  return lines;
}

std::vector<std::string> ImportPanel::rowTexts() const {
  std::vector<std::string> texts;
  for (QComboBox* c : combos_) texts.push_back(c->currentText().toStdString());
  return texts;
}

// Surplus texts are ignored and rows without a text keep theirs. Each text that really changes
// runs Refresh through the combo's signal.
void ImportPanel::setRowTexts(const std::vector<std::string>& texts) {
  for (std::size_t row = 0; row < combos_.size() && row < texts.size(); ++row)
    combos_[row]->setCurrentText(ToQString(texts[row]));
}

QString ImportPanel::startText() const {
  return start_->text();
}

QString ImportPanel::durationText() const {
  return duration_->text();
}

// The check mark is set even if the box is disabled at that moment. The closing Refresh runs also
// when the setters emit nothing because the values were already there.
void ImportPanel::setWindowTexts(const QString& start, const QString& duration, bool split) {
  start_->setText(start);
  duration_->setText(duration);
  split_->setChecked(split);
  Refresh();
}

// The order matters: the rows give the length, and the length is needed to check the window. The
// signals come after the stored state is updated, so a slot that calls isValid(), choice() or
// startSeconds() sees the new values.
void ImportPanel::Refresh() {
  const std::optional<std::int64_t> start_before = window_.start_s;
  rows_ = form::ResolveRows(picked_, rowTexts());
  const std::optional<std::int64_t> length = form::RowsLength(picked_, rows_);
  window_ =
      form::CheckWindow(start_->text().toStdString(), duration_->text().toStdString(), length);
  // Without a usable start the previews begin at second 0.
  ShowRows(window_.start_s.value_or(0));
  warnings_ = form::RowWarnings(picked_, rows_);
  warnings_label_->setText(Bulleted(warnings_));
  warnings_label_->setVisible(!warnings_.empty());

  // ShowWindow also updates its labels, so it is called unconditionally and before the rows are
  // judged. One row that is not ok makes the whole panel invalid.
  bool valid = ShowWindow(length);
  for (const form::RowChoice& r : rows_) valid = valid && r.ok();
  if (valid != valid_) {
    valid_ = valid;
    Q_EMIT validityChanged(valid_);
  }
  // This compares optionals, so going from no start to a typed start of 0 counts as a change
  // although the previews stay the same.
  if (window_.start_s != start_before) Q_EMIT startChanged();
}

void ImportPanel::ShowRows(std::int64_t from) {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const form::RowChoice& r = rows_[row];
    const QString reason = ToQString(r.reason);
    // Only the first line of a reason fits beside the preview; the tooltips carry the full text.
    reasons_[row]->setText(reason.section(QLatin1Char('\n'), 0, 0));
    reasons_[row]->setToolTip(reason);
    reasons_[row]->setVisible(!reason.isEmpty());
    makeups_[row]->setText(r.ok() ? ToQString(r.makeup) : QString());
    makeups_[row]->setVisible(r.ok() && !r.makeup.empty());
    combos_[row]->setToolTip(reason);

    // Redrawn only when the channel or the start changes.
    const QString key = r.source ? ToQString(r.spec) + QLatin1Char('@') + QString::number(from)
                                 : QStringLiteral("-") + reason;
    // Refresh runs on every keystroke, and this check spares the reader. Changing the start from 0
    // to 60 turns the key's ending from "@0" into "@60" and redraws, while typing in Duration
    // leaves it alone. A key is never empty, so the first pass draws each row.
    if (key == drawn_[row]) continue;
    // Stored before reading, so a failed read is not tried again until the channel or start
    // changes.
    drawn_[row] = key;
    if (!r.source) {
      // A row can be ok without a source, which means no channel was asked for; otherwise the text
      // could not be resolved.
      previews_[row]->clearTrace(r.ok() ? tr(form::texts::kPreviewNoChannel)
                                        : tr(form::texts::kPreviewUnresolved));
      continue;
    }
    auto trace = reader_(*r.source, from, kPreviewSeconds);
    if (trace) {
      previews_[row]->setTrace(std::move(trace->values), trace->rate,
                               static_cast<double>(kPreviewSeconds));
    } else {
      previews_[row]->clearTrace(ToQString(trace.error().message).section(QLatin1Char('\n'), 0, 0));
    }
  }
}

// Judges the window only; Refresh adds the rows' verdict. An absent length means that the rows
// give no channel to measure.
bool ImportPanel::ShowWindow(std::optional<std::int64_t> length) {
  // The lengths, and the split where the recording would be longer than one holds.
  if (!length) {
    length_->setText(tr(form::texts::kNoChannelChosen));
  } else if (window_.reason.empty() && (window_.start_s || window_.duration_s)) {
    length_->setText(tr(form::texts::kTotalAndImported)
                         .arg(ToQString(importer::DurationText(*length)),
                              ToQString(importer::DurationText(window_.seconds))));
  } else {
    length_->setText(tr(form::texts::kTotalLength).arg(ToQString(importer::DurationText(*length))));
  }
  // window_.seconds is used only when the window has no reason against it and a length exists;
  // otherwise 0 is tested instead.
  const bool long_recording =
      form::LongerThanOneRecording(window_.reason.empty() && length ? window_.seconds : 0);
  // Must precede the TooLongReason call, which looks at whether the box is enabled.
  split_->setEnabled(long_recording);
  // A window longer than one recording waits for the split or a shorter Duration.
  const QString too_long =
      length ? ToQString(form::TooLongReason(window_, split_->isEnabled() && split_->isChecked()))
             : QString();
  too_long_->setText(too_long);
  too_long_->setVisible(!too_long.isEmpty());
  // Every row left at "(none)" asks for nothing; the import without a choice (every row at its
  // default) goes ahead.
  QString window_reason = ToQString(window_.reason);
  const bool all_default = std::all_of(rows_.begin(), rows_.end(),
                                       [](const form::RowChoice& r) { return r.at_default; });
  bool valid = window_.reason.empty() && too_long.isEmpty();
  // Without a length, rows that differ from their defaults are refused, and this message replaces
  // the window's own reason. If every row is at its default, the window's reason still decides.
  if (!length && !all_default) {
    valid = false;
    window_reason = tr(form::texts::kChooseAChannel);
  }
  window_reason_->setText(window_reason);
  window_reason_->setVisible(!window_reason.isEmpty());
  return valid;
}

}  // namespace corvane::gui
