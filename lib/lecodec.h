// Little-endian field codec for every binary file of the suite.
//
// One place encodes and decodes the fixed-size fields that the suite's files
// carry (int16, uint16, int32, uint32, IEEE 754 doubles), byte by byte and low
// byte first, whatever the host's byte order. Records are laid out field by
// field with these calls; no struct is ever copied to or from a file.
// None of these functions can fail: the caller sizes the buffer.
#pragma once
#include <cstdint>
#include <cstring>

inline void enc_u16(unsigned char* b, uint16_t v)
{
    b[0] = static_cast<unsigned char>(v & 0xff);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void enc_i16(unsigned char* b, int16_t v) { enc_u16(b, static_cast<uint16_t>(v)); }
inline void enc_u32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void enc_i32(unsigned char* b, int32_t v) { enc_u32(b, static_cast<uint32_t>(v)); }
inline void enc_u64(unsigned char* b, uint64_t v)
{
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void enc_f64(unsigned char* b, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    enc_u64(b, u);
}

inline uint16_t dec_u16(const unsigned char* b)
{
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline int16_t dec_i16(const unsigned char* b) { return static_cast<int16_t>(dec_u16(b)); }
inline uint32_t dec_u32(const unsigned char* b)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[i]) << (8 * i);
    return u;
}
inline int32_t dec_i32(const unsigned char* b) { return static_cast<int32_t>(dec_u32(b)); }
inline uint64_t dec_u64(const unsigned char* b)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(b[i]) << (8 * i);
    return u;
}
inline double dec_f64(const unsigned char* b)
{
    uint64_t u = dec_u64(b);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}
