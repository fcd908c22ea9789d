// The part of the details form that shows what will be imported and lets the user choose it:
// a line per picked file, four channel rows (an editable choice, the reason when it does not
// resolve, and a trace preview), the Start and Duration of the window with the lengths, and
// the split. Every resolution is the form model's (form/form.h); the panel reads no file
// itself: previews come through the reader it is given.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "form/form.h"
#include "form/texts.h"
#include "importer/front_end.h"
#include "sites/sites.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace corvane::gui {

class TraceView;

// Reads `seconds` of a resolved channel from `start_s` seconds for its preview.
using PreviewReader = std::function<Result<form::Trace>(
    const sites::ResolvedChannel& channel, std::int64_t start_s, std::int64_t seconds)>;

// The seconds of a preview.
inline constexpr std::int64_t kPreviewSeconds = 10;
inline constexpr const auto& kSplitText = form::texts::kSplitText;

// Object names of the panel's parts ("channel1" ... "channel4" and so on for the rows).
inline constexpr char kChannelName[] = "channel";
inline constexpr char kReasonName[] = "reason";
inline constexpr char kMakeupName[] = "makeup";
inline constexpr char kWarningsName[] = "warnings";
inline constexpr char kTooLongName[] = "too_long";
inline constexpr char kPreviewName[] = "preview";
inline constexpr char kStartName[] = "start";
inline constexpr char kDurationName[] = "duration";
inline constexpr char kLengthName[] = "length";
inline constexpr char kWindowReasonName[] = "window_reason";
inline constexpr char kSplitName[] = "split";
inline constexpr char kFileLineName[] = "file_line";

class ImportPanel : public QWidget {
  Q_OBJECT

 public:
  // `reader` null: the converter's ReadPreview on `picked`.
  explicit ImportPanel(form::PickedFiles picked, PreviewReader reader = {},
                       QWidget* parent = nullptr);

  // True when every row resolves and the window can be taken.
  bool isValid() const { return valid_; }
  // What the pass imports: the import without a choice (an empty ImportChoice) while every row
  // is at its default and the window and split are left alone.
  importer::ImportChoice choice() const;
  // The rows that give a channel, as "SITE: LABEL of FILE".
  QStringList channelLines() const;
  // The warnings the panel shows for the chosen rows.
  const std::vector<form::FormWarning>& warnings() const { return warnings_; }
  // The patient's sex and birthdate as the first file gives them.
  const form::FilePatient& filePatient() const { return file_patient_; }
  // The window's start as typed, in seconds; nullopt when none is (or it is not a time).
  std::optional<std::int64_t> startSeconds() const { return window_.start_s; }

  // The rows' texts, to show a later form as this one was left.
  std::vector<std::string> rowTexts() const;
  void setRowTexts(const std::vector<std::string>& texts);
  QString startText() const;
  QString durationText() const;
  void setWindowTexts(const QString& start, const QString& duration, bool split);

 Q_SIGNALS:
  void validityChanged(bool valid);
  // Enter in a row or a window field: the form's OK.
  void submitted();
  // The window's start (startSeconds) changed.
  void startChanged();

 private:
  // The parts, top to bottom, in the order Tab visits them.
  void AddFileLines(QVBoxLayout* column);  // a line per picked file
  // The channel rows: name, choice, preview, and the reason when the choice does not resolve.
  void AddChannelRows(QVBoxLayout* column);
  void AddChannelRow(QGridLayout* grid, std::size_t row, const QStringList& offered);
  void AddWarnings(QVBoxLayout* column);   // the warnings of the chosen rows
  void AddWindowRow(QVBoxLayout* column);  // the window, its lengths and the split
  void Refresh();
  void ShowRows(std::int64_t from);  // each row's makeup or reason, and its preview
  bool ShowWindow(std::optional<std::int64_t> length);  // false: the window cannot be taken

  form::PickedFiles picked_;
  PreviewReader reader_;
  std::array<QComboBox*, form::kChannelRows> combos_{};
  std::array<QLabel*, form::kChannelRows> reasons_{};
  std::array<QLabel*, form::kChannelRows> makeups_{};
  std::array<TraceView*, form::kChannelRows> previews_{};
  std::array<QString, form::kChannelRows> drawn_;  // what each preview shows
  QLineEdit* start_ = nullptr;
  QLineEdit* duration_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* window_reason_ = nullptr;
  QLabel* too_long_ = nullptr;
  QLabel* warnings_label_ = nullptr;
  QCheckBox* split_ = nullptr;
  std::vector<form::RowChoice> rows_;
  form::WindowChoice window_;
  std::vector<form::FormWarning> warnings_;
  form::FilePatient file_patient_;
  bool valid_ = false;
};

}  // namespace corvane::gui
