// The busy notice: a small window showing a message while the caller works without running an
// event loop (the recording being written).
#pragma once

#include <memory>

#include <QString>

class QWidget;

namespace corvane::gui {

// Object name of the notice's window, for finding it among the top-level widgets.
inline constexpr char kBusyWindowName[] = "busy_notice";

// `TellBusy` [product name]
// Opens a top-level window with a ridge-framed label showing `msg` and has it drawn before
// returning, so it is on screen at once. The caller closes the notice by destroying the
// returned window. `root` is not used.
std::unique_ptr<QWidget> TellBusy(QWidget* root, const QString& msg);

}  // namespace corvane::gui
