// When a program that may be run by another user than the owner of the folders it works in
// follows a symbolic link.
//
// A link is followed only when it is the caller's own, or when its owner owns what it points
// to. So a link another user planted to a file that is not theirs (root cleaning a folder
// where a user put x.jpg -> a private photo of root's) is never followed, while links the
// caller made, and links a user made to their own photos, work as they always did. The
// kernel's rule for sticky, world-writable folders is not enough: it follows a link of the
// folder's owner, and a user's own folder is neither sticky nor world-writable.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace kavrel {

// `link` is the link's own status (lstat), `target` the status of the file it leads to.
bool MayFollowLink(const struct stat& link, const struct stat& target, uid_t caller);

}  // namespace kavrel
