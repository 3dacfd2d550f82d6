// What the tests and the fuzz targets check the drive against: where a
// bound file is on the host, and whether a name leads back to it.
#pragma once

#include <string>
#include <string_view>

#include "drive/dos_files.h"
#include "drive/file_handles.h"
#include "drive/host_file.h"

namespace wordkit {

// Where a held directory is on the host now, found by walking up through
// its parents; empty when the host cannot tell.
std::string HostPathOf(const DirectoryHandle& directory);

// The host path of a bound file: its held directory's and its name there;
// empty for a device or a path that does not exist.
std::string HostPath(const HostFile& file);

// Whether `name` binds to the same entry as `file` (the same device, for
// a device).
bool LeadsTo(const DosFileSystem& files, std::string_view name, const HostFile& file);

}  // namespace wordkit
