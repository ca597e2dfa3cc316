#pragma once

#include <chrono>
#include <exception>
#include <optional>

// When an application-wide load that failed is tried again on its own: up to maxRetries times,
// the first after `first`, each wait doubled up to `cap`. A programming error is never retried:
// running the same code again cannot mend it.
struct RetryPolicy
{
    std::chrono::milliseconds first{200};
    std::chrono::milliseconds cap{6400};
    int maxRetries = 10;

    // The wait before the next retry when retriesSoFar retries have already run; nullopt when
    // none follows.
    std::optional<std::chrono::milliseconds> delayFor(int retriesSoFar, const std::exception_ptr &error) const;

    // Logic errors, bad casts and accesses, allocation failures and anything that is not a
    // std::exception.
    static bool isProgrammingError(const std::exception_ptr &error);

    static RetryPolicy never()
    {
        RetryPolicy policy;
        policy.maxRetries = 0;
        return policy;
    }
};
