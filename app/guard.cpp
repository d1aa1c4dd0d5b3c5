#include "guard.h"

#include "app/tapplication.h"

void handleError(const std::exception& error) noexcept
{
    if (TApplication* app = TApplication::instance()) {
        try {
            app->HandleException(error);
        } catch (...) {
            // Nothing sensible is left to do if the error box itself fails.
        }
    }
}
