/*
 * Decides whether and when a failed load is retried. delayFor() refuses when the count is out of
 * range or the error is a programming error; otherwise it doubles `first` once per retry already
 * run and caps the result. isProgrammingError() classifies an error by rethrowing it and catching
 * it by type.
 */
#include "ui/context/retry_policy.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <variant>

std::optional<std::chrono::milliseconds> RetryPolicy::delayFor(int retriesSoFar,
                                                                const std::exception_ptr &error) const
{
    if (retriesSoFar < 0 || retriesSoFar >= maxRetries || isProgrammingError(error))
        return std::nullopt;
    std::chrono::milliseconds delay = first;
    // With the defaults (200 ms, cap 6400 ms), zero retries gives 200, three give 1600 and five or
    // more give 6400. The loop stops once the delay reaches the cap, so doubling cannot grow
    // without bound.
    for (int i = 0; i < retriesSoFar && delay < cap; ++i)
        delay *= 2;
    // The cap is needed when a doubling jumps past it: first 300 and cap 1000 give 300, 600, then
    // 1200, cut to 1000.
    return std::min(delay, cap);
}

bool RetryPolicy::isProgrammingError(const std::exception_ptr &error)
{
    // An empty pointer counts as retryable.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::logic_error &) {
        return true;
    } catch (const std::bad_cast &) {
        return true;
    } catch (const std::bad_typeid &) {
        return true;
    } catch (const std::bad_optional_access &) {
        return true;
    } catch (const std::bad_variant_access &) {
        return true;
    } catch (const std::bad_function_call &) {
        return true;
    } catch (const std::bad_weak_ptr &) {
        return true;
    } catch (const std::bad_alloc &) {
        return true;
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        // Nothing the till throws on purpose: retrying would only repeat it.
        return true;
    }
}
