// The import details form: six labelled entries over a UserInfo record, with OK and Cancel,
// and below them, when given, the panel of channels, window and split.
#pragma once

#include <optional>

#include "importer/userinfo.h"

namespace corvane::win {

class ImportPanel;

inline constexpr int kLabelWidthChars = 30;
inline constexpr int kButtonWidthChars = 20;

// Shows `uinfo` in a window titled form::texts::kTitle and waits for OK or Cancel.
//
// Entries are pre-filled with the fields stripped of white space at both ends, and the cursor
// stands at the end of the first. Tab walks the controls; OK, or Enter in any entry, returns
// `uinfo` with each row's field set to its entry's stripped text. Cancel, Escape or closing the
// window return nullopt. With an `import_panel` it is shown below the entries, before the
// buttons, and OK (and Enter) waits while the panel is not valid; the panel keeps what the
// user left in it when the form is gone. Beside the birthdate and sex the form then shows what
// the first file says of them, with a button ("Use these") that copies it into the two
// entries. A Comment that `uinfo` proposes as the recording start ("startdate starttime")
// follows the panel's Start while it is left so; confirmed so, it comes back as `uinfo`'s, for
// the pass to move to the window's start itself. The form is gone when the call returns.
std::optional<importer::UserInfo> GetUserInfo(const importer::UserInfo& uinfo,
                                              ImportPanel* import_panel = nullptr);

}  // namespace corvane::win
