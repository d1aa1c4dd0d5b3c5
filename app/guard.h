#pragma once

#include <exception>
#include <stdexcept>
#include <utility>

// Hands an error that escapes a handler to the one error handler (the error box).
void handleError(const std::exception& error) noexcept;

// Runs one event handler so that no C++ exception unwinds through Qt's frames: an
// error ends the handler, and what it did before stays done.
template <typename F>
void guarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        handleError(error);
    } catch (...) {
        handleError(std::runtime_error("Unknown error"));
    }
}

// A slot for connect() that runs a member handler guarded.
template <typename Object>
auto guardedSlot(Object* object, void (Object::*handler)())
{
    return [object, handler] { guarded([&] { (object->*handler)(); }); };
}
