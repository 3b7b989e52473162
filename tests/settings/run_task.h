#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end on a nested event loop and hands back its result, or rethrows the
// failure that arrived in its place (QCoro's own waitFor would wait forever on a failure).
template <typename T> T runTask(QCoro::Task<T>&& task) {
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto body = [&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                failure = std::current_exception();
            }
        };
        QCoro::waitFor(body());
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        auto body = [&]() -> QCoro::Task<> {
            try {
                result.emplace(co_await std::move(task));
            } catch (...) {
                failure = std::current_exception();
            }
        };
        QCoro::waitFor(body());
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}
