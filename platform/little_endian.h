// Little-endian fields of file headers, read from and written to byte arrays.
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

inline void set_le16(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value & 0xff);
    p[1] = static_cast<unsigned char>(value >> 8 & 0xff);
}

inline void set_le32(unsigned char* p, uint32_t value)
{
    set_le16(p, value & 0xffff);
    set_le16(p + 2, value >> 16);
}
