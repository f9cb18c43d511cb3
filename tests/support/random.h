// A small deterministic generator for test inputs, the same on every platform.
#pragma once

#include <cstdint>

class splitmix64 {
public:
    explicit splitmix64(uint64_t seed) : state(seed) {}

    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }

    // A value from low to high, both included.
    int between(int low, int high)
    {
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
        return static_cast<int>(low + static_cast<int64_t>(next() % span));
    }

private:
    uint64_t state;
};
