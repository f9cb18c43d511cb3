// Little-endian fields of file headers, read from byte arrays.
#pragma once

#include <cstdint>

inline uint32_t get_le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t get_le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
