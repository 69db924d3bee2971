// Decimal text of the point files (see numtext.h).
#include "numtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

using u128 = unsigned __int128;

// Powers of ten that a double holds exactly.
constexpr double EXACT_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

char* put_u64(char* out, uint64_t v)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *out++ = digits[--n];
    return out;
}

// The value in millionths, rounded half to even from the exact binary
// value, for |v| below 2^63; false for anything larger, infinite or NaN.
bool millionths(double v, u128& q)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) return false;
    // |v| = m * 2^e exactly.
    const uint64_t m = biased == 0 ? frac : frac | (uint64_t{1} << 52);
    const int e = biased == 0 ? -1074 : biased - 1075;
    if (m == 0) {
        q = 0;
    } else if (e >= 0) {
        if (e > 10) return false;
        q = static_cast<u128>(m << e) * 1000000u;
    } else if (e >= -120) {
        const u128 n = static_cast<u128>(m) * 1000000u;   // below 2^73
        const int s = -e;
        u128 whole = n >> s;
        const u128 rest = n - (whole << s);
        const u128 half = static_cast<u128>(1) << (s - 1);
        if (rest > half || (rest == half && (whole & 1))) ++whole;
        q = whole;
    } else {
        q = 0;   // below 2^-67: far less than half a millionth
    }
    return true;
}

} // namespace

char* put_lf(char* out, double v)
{
    u128 q;
    if (millionths(v, q)) {
        if (std::signbit(v)) *out++ = '-';
        out = put_u64(out, static_cast<uint64_t>(q / 1000000u));
        *out++ = '.';
        uint32_t f = static_cast<uint32_t>(q % 1000000u);
        for (int i = 5; i >= 0; --i) {
            out[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        return out + 6;
    }
    if (!std::isfinite(v)) {
        // Never met in the files; printf spells these its own way.
        int n = std::snprintf(out, LF_TEXT_MAX, "%lf", v);
        return out + (n > 0 ? n : 0);
    }
    // A fixed precision rounds the exact binary value to six decimals, ties
    // to even, as printf does.
    auto r = std::to_chars(out, out + LF_TEXT_MAX, v, std::chars_format::fixed, 6);
    return r.ptr;
}

double scan_decimal(std::string_view text)
{
    // The common case: at most 19 significant digits before any second
    // point, making a whole number of at most 2^53 that an exact power of
    // ten divides; the one division then rounds correctly.
    {
        const char* p = text.data();
        const char* const end = p + text.size();
        uint64_t mant = 0;
        int digits = 0, scale = 0;
        const char* const from = p;
        while (p < end && *p == '0') ++p;
        bool any = p > from;
        for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
            mant = mant * 10 + static_cast<unsigned>(*p - '0');
        if (p < end && *p == '.') {
            const char* const frac = ++p;
            if (mant == 0)
                while (p < end && *p == '0') ++p;
            for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
                mant = mant * 10 + static_cast<unsigned>(*p - '0');
            scale = static_cast<int>(p - frac);
            any = any || scale > 0;
        }
        any = any || digits > 0;
        if (!any) return 0;
        if (digits <= 19 && mant <= (uint64_t{1} << 53) && scale <= 22)
            return static_cast<double>(mant) / EXACT_TEN[scale];
    }
    double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
    if (r.ec != std::errc()) return 0;
    return v;
}
