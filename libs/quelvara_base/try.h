// Propagation of std::expected errors, the one such helper of the tree:
// QUELVARA_TRY returns the error of an expression that failed;
// QUELVARA_TRY_ASSIGN declares a variable holding the value of one that
// succeeded, or returns its error. The function must return a
// std::expected whose error type the expression's error converts to.
#pragma once

#include <expected>
#include <utility>

#define QUELVARA_TRY(expr)                                               \
    do {                                                                 \
        if (auto&& quelvara_try_ = (expr); !quelvara_try_)               \
            return std::unexpected(std::move(quelvara_try_.error()));    \
    } while (0)

#define QUELVARA_TRY_ASSIGN(var, expr)                                   \
    auto var##_quelvara_try_ = (expr);                                   \
    if (!var##_quelvara_try_)                                            \
        return std::unexpected(std::move(var##_quelvara_try_.error()));  \
    auto var = std::move(*var##_quelvara_try_)
