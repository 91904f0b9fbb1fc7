// A shared cell that lends one object for one operation at a time. Copies
// share the object; `borrow` hands it out behind a guard and catches a
// second borrow while the first one lasts: a script that reaches its engine
// again from inside an engine operation. A debug build stops there; a
// release build logs it, counts it and lends the object anyway.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace quelvara_base {

namespace borrow_detail {
struct State {
    std::string_view log_target;
    bool busy = false;
    std::uint32_t reentries = 0;
};
// Marks the cell busy; false (logged, counted) when it already was.
bool take(State& state);
} // namespace borrow_detail

template <class T>
class BorrowCell {
public:
    BorrowCell() = default;
    // `log_target` names the library in the log line of a caught re-entry;
    // it must outlive the cell (a string literal).
    BorrowCell(std::shared_ptr<T> object, std::string_view log_target)
        : m_object(std::move(object))
        , m_state(std::make_shared<borrow_detail::State>(borrow_detail::State { log_target }))
    {
    }

    // The object for one operation; the borrow ends with the guard.
    class Borrow {
    public:
        Borrow(Borrow const&) = delete;
        Borrow& operator=(Borrow const&) = delete;
        ~Borrow()
        {
            if (m_busy)
                *m_busy = false;
        }
        T* operator->() const { return m_object; }
        T& operator*() const { return *m_object; }

    private:
        friend class BorrowCell;
        Borrow(T* object, bool* busy) : m_object(object), m_busy(busy) { }
        T* m_object;
        bool* m_busy;
    };

    Borrow borrow() const
    {
        if (!borrow_detail::take(*m_state))
            return Borrow(m_object.get(), nullptr);
        return Borrow(m_object.get(), &m_state->busy);
    }

    // A copy that keeps neither the object nor the cell alive: an object
    // that must reach its own cell keeps this one, so that the cell does not
    // own itself.
    class Weak {
    public:
        Weak() = default;
        // The cell while another copy still lives, else an empty cell.
        BorrowCell lock() const
        {
            BorrowCell cell;
            cell.m_object = m_object.lock();
            cell.m_state = m_state.lock();
            if (!cell.m_object || !cell.m_state)
                return {};
            return cell;
        }

    private:
        friend class BorrowCell;
        std::weak_ptr<T> m_object;
        std::weak_ptr<borrow_detail::State> m_state;
    };

    Weak weak() const
    {
        Weak w;
        w.m_object = m_object;
        w.m_state = m_state;
        return w;
    }

    explicit operator bool() const { return m_object != nullptr; }
    // Borrows caught while another one lasted.
    std::uint32_t reentries() const { return m_state ? m_state->reentries : 0; }

private:
    std::shared_ptr<T> m_object;
    std::shared_ptr<borrow_detail::State> m_state;
};

} // namespace quelvara_base
