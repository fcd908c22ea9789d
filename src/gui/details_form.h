// The import details form: six labelled entries over a UserInfo record, with OK and Cancel.
//
// The form shows the record it is given (the conversion pass has already named the
// destination and reset the defaults) and reads nothing from disk.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QtGlobal>

#include "form/texts.h"
#include "importer/form_fields.h"
#include "importer/userinfo.h"

class QEventLoop;
class QWidget;

namespace corvane::gui {

class ImportPanel;

// One row of the form, top to bottom: the form's fields as the converter declares them.
// `object_name` names the row's entry widget.
using FormRow = importer::FormField;
inline constexpr const std::array<FormRow, 6>& kFormRows = importer::kFormFields;

inline constexpr int kLabelWidthChars = 30;
inline constexpr int kButtonWidthChars = 20;

// Object names of the form's parts, for finding them in a widget tree.
inline constexpr std::string_view kFormWindowName = "details_form";
inline constexpr const auto& kFormTitle = form::texts::kTitle;
inline constexpr std::string_view kOkButtonName = "ok";
inline constexpr std::string_view kCancelButtonName = "cancel";
// Beside the birthdate and sex: what the first file says of them, and the button that copies it.
inline constexpr std::string_view kFilePatientName = "file_patient";
inline constexpr std::string_view kUseFilePatientName = "use_file_patient";

// The cancellation mark: tells a cancelled form from a confirmed one.
struct FormMarks {
  bool cancelled = false;
};

// `udone` [product name]
// The buttons' handler. Any code other than "OK" sets the cancellation mark in `marks`; then
// the form's nested event loop `form` ends. A null `form` only sets the mark.
void udone(std::string_view code, QEventLoop* form, FormMarks* marks);

// `GetUserInfo` [product name]
// Shows `uinfo` in the form and waits, in a nested event loop, for OK or Cancel.
//
// With a null `root` the form is a top-level window of its own (named kFormWindowName);
// otherwise it is a frame placed in `root` (added to root's layout when it has one) and
// removed again before returning. Entries are pre-filled with the fields stripped of white
// space at both ends. OK, or Enter in any entry, returns `uinfo` with each row's field set to
// its entry's stripped text. Cancel, Escape, closing the form's window, or the entries being
// destroyed return nullopt. The form is gone when the call returns.
//
// With an `import_panel` (the channels, window and split of the picked files), the panel is
// shown below the rows, before the buttons; OK (and Enter) waits while the panel is not valid.
// Beside the birthdate and sex the form then shows what the first file says of them, with a
// button that copies it into the two entries. A Comment that `uinfo` proposes as the recording
// start ("startdate starttime") follows the panel's Start while it is left so; confirmed so, it
// comes back as `uinfo`'s, for the pass to move to the window's start itself.
// The panel is the caller's: it is handed back, without a parent, before the call returns, so
// its choice can be read. A top-level form is titled kFormTitle.
std::optional<importer::UserInfo> GetUserInfo(QWidget* root, const importer::UserInfo& uinfo,
                                              ImportPanel* import_panel = nullptr);

// Pixel width of `chars` characters ('0') in `widget`'s font.
int CharsWidth(const QWidget& widget, int chars);

}  // namespace corvane::gui
