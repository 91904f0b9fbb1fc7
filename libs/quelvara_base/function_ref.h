// A borrowed callable: calls what it was made from, which must outlive it.
// Unlike std::function it never copies the callable nor allocates, so it
// suits callbacks made once a frame.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quelvara_base {

template<class Signature>
class FunctionRef;

template<class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template<class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& f) noexcept // NOLINT: converts implicitly, as a callable parameter should
        : m_object(const_cast<void*>(static_cast<void const*>(std::addressof(f))))
        , m_call([](void* object, Args... args) -> R {
            return std::invoke(*static_cast<std::remove_reference_t<F>*>(object), std::forward<Args>(args)...);
        })
    {
    }

    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    void* m_object;
    R (*m_call)(void*, Args...);
};

} // namespace quelvara_base
