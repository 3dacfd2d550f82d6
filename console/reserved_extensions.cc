/*
 * Searches a lower-cased copy but cuts the result from the name as given, which works because both
 * have the same positions.
 */
#include "console/reserved_extensions.h"

#include "console/file_names.h"

namespace wordkit {

std::optional<TextLine> FindReservedExtension(const TextLine& name) {
  const TextLine lowered = LowerCase(name);
  bool found = false;
  std::size_t position = 0;
  for (std::string_view extension : ReservedExtensions) {
    std::size_t at = lowered.find(extension);
    if (at == TextLine::npos) continue;
    found = true;
    // A later extension overwrites an earlier one: in c:\a.bak.bck position goes from 8 to 4.
    position = at;
  }
  if (!found) return std::nullopt;
  return name.substr(position);
}

}  // namespace wordkit
