/*
 * Ranks statuses before comparing them, since by plain number 3 would outweigh 1; a tie returns a.
 */
#include "RunStatus.h"

#include "writers/ToolError.h"

namespace {

int severity(int status) {
  switch (status) {
    case kExitOk:
      return 0;
    case kExitDamaged:
      return 1;
    case kExitUnreadable:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

int worstStatus(int a, int b) { return severity(a) >= severity(b) ? a : b; }
