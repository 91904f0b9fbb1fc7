// The set of lambdas one std::visit call dispatches over: each alternative
// goes to the lambda that takes it.
#pragma once

namespace quelvara_base {

template<class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace quelvara_base
