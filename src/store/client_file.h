// The content of the IMPORT client file.
#pragma once

#include <string>

#include "converter/userinfo.h"

namespace corvane::store {

// The INI text of a new IMPORT client file: an empty line, "[client]", then clientid and
// fullname "IMPORT", dateofbirth and biologicalsex from `userinfo`'s bdate and bsex (empty
// when absent), and xguid, a new compact GUID, left out when none can be made. Written by
// the settings writer, so lines end with the platform's line end.
std::string ClientFileText(const converter::UserInfo& userinfo);

}  // namespace corvane::store
