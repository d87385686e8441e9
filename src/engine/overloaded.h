// SPDX-License-Identifier: GPL-3.0-or-later
// One visitor from several lambdas, for std::visit.
#pragma once

namespace bc {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace bc
