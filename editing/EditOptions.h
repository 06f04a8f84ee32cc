// The edit options the operations read: the program's options when they exist, else defaults.
#pragma once

#include "shell/Options.h"

namespace qm {

inline const TEditOptions& EditOptions() {
  static const TEditOptions defaults;
  if (TOptionsHolder* holder = TOptionsHolder::Instance()) return holder->Options().Edit;
  return defaults;
}

}  // namespace qm
