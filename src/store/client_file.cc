/*
 * Fills a new mapping with dotted client keys and has the settings writer render it as INI text.
 */
#include "store/client_file.h"

#include "settings/ini.h"
#include "store/guid.h"

namespace corvane::store {

std::string ClientFileText(const ClientPatient& patient) {
  settings::Mapping mapping;
  mapping.set("client.clientid", "IMPORT");
  mapping.set("client.fullname", "IMPORT");
  mapping.set("client.dateofbirth", patient.bdate.value_or(""));
  mapping.set("client.biologicalsex", patient.bsex.value_or(""));
  // Either step may yield nothing; the key is then never set and the other entries are still
  // written.
  if (const std::optional<std::string> guid = getGUID()) {
    if (std::optional<std::string> compact = xconvert(*guid))
      mapping.set("client.xguid", *std::move(compact));
  }
  std::string text;
  settings::WriteConfigFD(&text, &mapping);
  return text;
}

}  // namespace corvane::store
