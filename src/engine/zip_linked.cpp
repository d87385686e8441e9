// SPDX-License-Identifier: GPL-3.0-or-later
// libzip linked into the program; see zip_calls.h. Built into a program on its own, so that the
// engine library's loaded variant is then never taken.
#include "engine/zip_calls.h"

namespace bc {

const ZipCalls* zipCalls(std::string&) {
#define BC_ZIP_ADDRESS(name) &::name,
  static const ZipCalls calls{BC_ZIP_CALLS(BC_ZIP_ADDRESS)};
#undef BC_ZIP_ADDRESS
  return &calls;
}

}  // namespace bc
