/*
 * Maps a host errno to one of five MS-DOS error numbers and hands both back in a FileError, so
 * that a caller can decide by the one and report the other.
 */
#include "drive/file_result.h"

#include <cerrno>

namespace wordkit {
namespace {

int DosErrorOf(int hostError) {
  switch (hostError) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENXIO:
    case EBUSY:
      return kDosAccessDenied;
    // EIO and ENOSPC, for instance, end here as 31.
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace

FileError HostFailure(int hostError) { return {DosErrorOf(hostError), hostError}; }

}  // namespace wordkit
