// The part of OutputFolder that is the same on every system: watching,
// forgetting and dropping the temporary it holds.
#include "platform/output_folder.h"

#include "platform/interrupt.h"

namespace platform {

void OutputFolder::removeTemporary() {
  if (temporary_.empty()) return;
  const TemporaryGuard guard;
  dropTemporary();
}

void OutputFolder::watch() { watch_ = watchTemporary(*this, temporary_.c_str()); }

void OutputFolder::letGo() {
  forgetTemporary(watch_);
  watch_ = -1;
  temporary_.clear();
}

void OutputFolder::dropTemporary() {
  removeNow(temporary_.c_str());
  letGo();
}

}  // namespace platform
