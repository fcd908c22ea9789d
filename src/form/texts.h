// The texts both desktop front ends show (UTF-8), one set for the Qt and the Windows windows.
// A text with %1, %2 (and %n for a count) takes its values where it is shown: QString::arg and
// QObject::tr's count in Qt, Filled below elsewhere.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::form::texts {

// Windows and boxes.
inline constexpr char kTitle[] = "Corvane import";
inline constexpr char kOpenDialogTitle[] = "Get a single EDF file (or paired files)";
inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";

// The file's patient beside the birthdate and sex.
inline constexpr char kUseThese[] = "Use these";
inline constexpr char kUseTheseTip[] = "Copy the file's sex and birthdate into the form";

// The panel: the rows, their previews, the window and the split.
inline constexpr char kChannelLabel[] = "Channel %1";
inline constexpr char kPreviewNoChannel[] = "no channel";
inline constexpr char kPreviewUnresolved[] = "does not resolve";
inline constexpr char kStartLabel[] = "Start";
inline constexpr char kDurationLabel[] = "Duration";
inline constexpr char kStartCue[] = "0";
inline constexpr char kDurationCue[] = "to the end";
inline constexpr char kTimeTip[] = "Whole seconds (600) or h:mm:ss (1:30:00)";
inline constexpr char kNoChannelChosen[] = "No channel chosen";
inline constexpr char kTotalLength[] = "Total length %1";
inline constexpr char kTotalAndImported[] = "Total length %1, imported %2";
inline constexpr char kChooseAChannel[] = "Choose at least one channel.";
inline constexpr char kSplitText[] = "Split into 90-minute recordings";

// The box that ends a pass written.
inline constexpr char kRecordingWritten[] = "The recording was written:";
inline constexpr char kRecordingsWritten[] = "%n recordings were written:";
inline constexpr char kWrittenLength[] = " (length %1)";
inline constexpr char kChannelsHeading[] = "Channels (site: signal of file):";
inline constexpr char kWarningsHeading[] = "Warnings:";
inline constexpr char kNextFiles[] = "Press Enter to pick the next files.";

// The question before a recording is replaced, and the boxes of a pass that fails.
inline constexpr char kReplaceQuestion[] = "The recording %1 already exists.\n\nReplace it?";
inline constexpr char kBadDate[] = "bad date: the birthdate \"%1\" cannot be read as a date.";
inline constexpr char kBadDateNext[] =
    "Type the birthdate as MM/DD/YYYY, for example 5/6/2004, or leave it empty; the form comes "
    "back for it.";
inline constexpr char kNoFilename[] = "no filename: the destination is empty.";
inline constexpr char kNoFilenameNext[] =
    "Type the path of the recording to write; the form comes back with the proposed one.";
inline constexpr char kWrongStructure[] =
    "%1: a recording takes 1 to 4 channels, one from each EDF file when the channels are left "
    "at their defaults.";
inline constexpr char kWrongStructureNext[] =
    "Pick 1 to 4 EDF files, or choose up to four channels on the form.";
inline constexpr char kSize[] =
    "size too big or too small: the first channel holds no samples, or more than 1,382,400 (90 "
    "minutes at %2 per second).\n%1";
inline constexpr char kSizeNext[] =
    "Pick a recording that holds data (its data record count is not -1 or 0); import a part of "
    "a longer one with Start and Duration, or all of it with \"%1\".";
inline constexpr char kNoEdf[] =
    "None of the picked files is an EDF file (their version field is not \"0\"); nothing was "
    "written.";
inline constexpr char kNoEdfNext[] = "Pick EDF recordings (.edf).";

// `text` with %1, %2, ... replaced by `args` in order (each place as often as it occurs) and
// %n by `count`; a place without a value is left as it is.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> args,
                   std::string_view count = {});

}  // namespace corvane::form::texts
