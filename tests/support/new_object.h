// Objects of the tool's classes for tests and benchmarks, which may throw: those classes are made
// only with new (std::nothrow) (platform/allocation.h), so std::make_unique does not compile.
#pragma once

#include <memory>
#include <new>
#include <utility>

// A T made from the arguments; throws std::bad_alloc when memory runs out.
template <typename T, typename... Arguments>
std::unique_ptr<T> new_object(Arguments&&... arguments)
{
    std::unique_ptr<T> object(new (std::nothrow) T(std::forward<Arguments>(arguments)...));
    if (!object)
        throw std::bad_alloc();
    return object;
}
