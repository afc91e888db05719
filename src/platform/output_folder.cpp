// The part of OutputFolder that is the same on every system: watching,
// forgetting and dropping the temporary it holds.
#include "platform/output_folder.h"

#include "platform/interrupt.h"

namespace platform {

bool OutputFolder::removeTemporary() {
  if (temporary_.empty()) return true;
  const TemporaryGuard guard;
  return dropTemporary();
}

void OutputFolder::watch() { watch_ = watchTemporary(*this, temporary_.c_str()); }

void OutputFolder::letGo() {
  forgetTemporary(watch_);
  watch_ = -1;
  temporary_.clear();
}

bool OutputFolder::dropTemporary() {
  const bool removed = removeNow(temporary_.c_str());
  letGo();
  return removed;
}

}  // namespace platform
