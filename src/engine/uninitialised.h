// SPDX-License-Identifier: GPL-3.0-or-later
// An array whose elements are default-initialised, not value-initialised: what
// std::make_unique_for_overwrite gives, for standard libraries that lack it (the browser's).
#pragma once

#include <cstddef>
#include <memory>

namespace bc {

template <class T>
std::unique_ptr<T[]> uninitialisedArray(std::size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T[]>(n);
#else
  return std::unique_ptr<T[]>(new T[n]);
#endif
}

}  // namespace bc
