/*
 * Decides from owner IDs alone, making no system calls.
 */
#include "platform/posix/link_rule.h"

namespace kavrel {

bool MayFollowLink(const struct stat& link, const struct stat& target, uid_t caller) {
  // Caller 0 gets no exemption.
  return link.st_uid == caller || link.st_uid == target.st_uid;
}

}  // namespace kavrel
