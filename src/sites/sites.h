// Sites: which signals of the picked EDF files make each channel the user asks for, and which
// signal a file gives when none is asked for.
//
// A channel is asked for by a text SPEC:
//   NAME                 a site, found by the canonical names of the signals
//   NAME=LABEL           the signal whose label, trimmed, is LABEL (case ignored)
//   NAME=LABEL - LABEL   the difference of two such signals (space, hyphen, space)
// A LABEL that holds " - " itself is given between double quotes: C3="Fp1 - A1".
// NAME is the site label the channel is stored under, as typed.
//
// Everything here works on headers only, without reading a sample, so front ends can resolve
// (and refuse) channels from the headers alone, and show what a file can give.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_reader.h"
#include "util/error.h"

namespace corvane::sites {

// The error code of a channel that cannot be resolved: matches no signal, or two.
inline constexpr int kUnresolvedChannel = 13;

// The canonical name of a signal label field: trimmed, a leading type word and its space
// removed (EEG, ECG, EKG, EOG, EMG, MEG, MCG, ERG), a trailing reference word removed with the
// hyphen or space before it (REF, LE, AR, AVG, and the linked ears A1A2, A1+A2, M1M2, M1+M2;
// case ignored). Case is kept as written: "EEG C3-REF" gives "C3", "EEG T3-LE" gives "T3",
// "C3 Ref" and "EEG C3 A1A2" give "C3", "EEG C3-A1" gives "C3-A1".
std::string CanonicalName(std::string_view label_field);

// How two canonical names (or site names) compare.
enum class SiteMatch {
  kNone,
  kSame,        // equal without regard to case, with T3 = T7, T4 = T8, T5 = P7, T6 = P8
  kEarMastoid,  // equal only when also A1 = M1 and A2 = M2 (which the user is warned of)
};
// Names made of electrodes joined by '-' compare electrode by electrode.
SiteMatch CompareSites(std::string_view a, std::string_view b);

// One channel asked for.
struct ChannelSpec {
  std::string name;                  // the site label stored, as typed
  std::optional<std::string> label;  // NAME=LABEL: the first (or only) signal's label
  std::optional<std::string> minus;  // NAME=LABEL - LABEL: the signal subtracted
};

// Parses SPEC. Fails (code kUnresolvedChannel) for an empty NAME or an empty LABEL, a quote
// that is not closed, and text after a quoted label that is not " - " and a second label.
Result<ChannelSpec> ParseChannelSpec(std::string_view spec);

// The signals of one picked EDF file, as the resolver sees them: every signal's label field
// (annotation signals are never resolved to).
struct FileSignals {
  std::string file;                       // for messages, as the user knows it
  std::vector<std::string> label_fields;  // every signal's label field, in file order
};

// Where one channel comes from: signal `signal` of file `file` (indexes into what Resolve was
// given), minus signal `minus` of the same file when set.
struct ResolvedChannel {
  std::size_t file = 0;
  std::size_t signal = 0;
  std::optional<std::size_t> minus;
  std::vector<std::string> warnings;  // an ear electrode matched by its mastoid, or back
};

// Resolves one spec against the files, looked up in order: the first file that resolves it
// gives it, both signals of a difference from that file. Within a file, NAME is tried as:
//   1. a signal whose canonical name is NAME;
//   2. when NAME is X-Y: the signal canonically X minus the one canonically Y;
// (a single electrode such as "Cz" is rule 1: that signal, with its own reference).
// Fails (code kUnresolvedChannel) when no file resolves it, or when a rule finds two signals;
// the message names the site, lists each file's signals with their canonical names, and shows
// the NAME=LABEL form.
Result<ResolvedChannel> ResolveChannel(const ChannelSpec& spec,
                                       const std::vector<FileSignals>& files);

// The sites every recording of the product commonly uses, in the order shown to users.
inline constexpr std::string_view kCommonSites[] = {"C3-A1", "C4-A2", "P3-A1", "P4-A2"};

// Which of kCommonSites one file can give by NAME alone.
std::vector<std::string> SitesAvailable(const FileSignals& file);

// The first signal of `h` that is not an "EDF Annotations" one; nullopt when there is none.
std::optional<std::size_t> FirstOrdinarySignal(const edf::EdfHeader& h);

// The signal a file gives when no channel is chosen: its first ordinary signal
// (FirstOrdinarySignal). The first file always gives it; a further file only when that
// signal's label is not empty. A file without signals gives none (nullopt).
// error: every signal of `file` is an annotation signal (the message names the file).
Result<std::optional<std::size_t>> DefaultSignal(const std::filesystem::path& file,
                                                 const edf::EdfHeader& h, bool first_file);

}  // namespace corvane::sites
