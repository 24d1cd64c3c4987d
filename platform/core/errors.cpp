/*
 * Folds errno values into the stable error numbers through one switch; an unlisted value becomes
 * deviceIO.
 */
#include "platform/core/errors.h"

#include <cerrno>

namespace zp {

int errorNumberOf(int osError) {
    switch (osError) {
        case ENOENT: return errnum::fileNotFound;
        case ENOTDIR: return errnum::pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS: return errnum::permissionDenied;
        // A used-up quota reads as a full disk: EDQUOT gives 61.
        case ENOSPC:
        case EDQUOT: return errnum::diskFull;
        case ENAMETOOLONG:
        case EINVAL: return errnum::badFileName;
        case EISDIR:
        case EBUSY:
        case ETXTBSY: return errnum::pathFileAccess;
        default: return errnum::deviceIO;
    }
}

}  // namespace zp
