// Little-endian fields of file headers, read from and written to byte arrays.
#pragma once

#include <cstdint>

// Builds and splits integers byte by byte with shifts, lowest byte first, so neither the machine's
// byte order nor the pointer's alignment matters.
inline uint32_t get_le32(const unsigned char* p)
{
    // Widened before the shift: as a promoted int, a top byte of 0x80 or more would reach the sign
    // bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t get_le64(const unsigned char* p)
{
    return uint64_t(get_le32(p + 4)) << 32 | get_le32(p);
}

inline uint16_t get_le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Bits above the low 16 are dropped: 0x12345 is stored as 45 23.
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

inline void set_le64(unsigned char* p, uint64_t value)
{
    set_le32(p, static_cast<uint32_t>(value & 0xffffffff));
    set_le32(p + 4, static_cast<uint32_t>(value >> 32));
}
