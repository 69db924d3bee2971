// The "%lf" text writer, the decimal reader and dbl_to_int against the C
// library they stand in for, over millions of values: every byte of a point
// sub-file and every cell index depends on their being the same.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "geom.h"
#include "numtext.h"

namespace {

std::string c_lf(double v)
{
    char buf[LF_TEXT_MAX + 8];
    int n = std::snprintf(buf, sizeof buf, "%lf", v);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string our_lf(double v)
{
    char buf[LF_TEXT_MAX];
    char* end = put_lf(buf, v);
    return std::string(buf, end);
}

// Counts the values whose texts differ, reporting the first few.
struct Mismatches {
    long count = 0;
    void lf(double v)
    {
        std::string want = c_lf(v), got = our_lf(v);
        if (want == got) return;
        if (++count <= 5) ADD_FAILURE() << "%lf of " << std::hexfloat << v << ": printf \"" << want << "\", ours \""
                                        << got << "\"";
    }
};

double from_bits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The old conversion: through snprintf's text, digits read modulo 2^16.
int16_t ref_dbl_to_int(double v)
{
    std::string t = c_lf(v);
    const char* s = t.c_str();
    bool neg = false;
    if (*s == '-' || *s == '+') neg = *s++ == '-';
    uint16_t acc = 0;
    for (; *s >= '0' && *s <= '9'; ++s) acc = static_cast<uint16_t>(acc * 10u + static_cast<unsigned>(*s - '0'));
    if (neg) acc = static_cast<uint16_t>(0u - acc);
    return static_cast<int16_t>(acc);
}

} // namespace

TEST(LfText, SpecialValuesMatchPrintf)
{
    Mismatches m;
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1e-7, -1e-7, 4e-7, 5e-7, 6e-7, -4e-7, -5e-7,
        0.0078125,                  // an exact tie at the sixth decimal: to even, down
        0.0234375, 2.5000005, 1.0000005, 0.9999995, 0.9999994999999999,
        123456.7890125,             // 2^-7 multiples tie too
        1e15, 1e16, 1e17, 1e17 - 16, 99999999999999999.0, 9007199254740993.0, 1e22, 1e23, 1e300, -1e300,
        DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, -DBL_TRUE_MIN, 1e100, -1e-100, 1e50, 65535.9999995, 32767.0,
        INFINITY, -INFINITY, NAN, -NAN,
    };
    for (double v : cases) m.lf(v);
    EXPECT_EQ(our_lf(0.0078125), "0.007812");
    EXPECT_EQ(our_lf(-1e-9), "-0.000000");
    EXPECT_EQ(m.count, 0);
}

TEST(LfText, MillionsOfValuesMatchPrintf)
{
    std::mt19937_64 rng(20261222);
    Mismatches m;
    // Survey coordinates as the point files carry them: a few decimals, then
    // whatever the binary value really is.
    std::uniform_real_distribution<double> coord(0, 1e6);
    for (int i = 0; i < 1000000; ++i) {
        double v = coord(rng);
        m.lf(v);
        m.lf(std::round(v * 1000) / 1000);
        m.lf(-std::round(v * 100) / 100);
    }
    // Values right beside a rounding boundary of the sixth decimal, and
    // dyadic values that fall exactly on one.
    std::uniform_int_distribution<int64_t> micro(0, 100000000000LL);
    for (int i = 0; i < 500000; ++i) {
        double b = (static_cast<double>(micro(rng)) + 0.5) / 1e6;
        m.lf(b);
        m.lf(std::nextafter(b, 0.0));
        m.lf(std::nextafter(b, 1e300));
        m.lf(static_cast<double>(micro(rng) % 100000000) / 128.0);
        m.lf(static_cast<double>(micro(rng)) / 1024.0);
    }
    // Any bit pattern: every exponent, subnormals, the largest values.
    for (int i = 0; i < 100000; ++i) m.lf(from_bits(rng()));
    // Bit patterns of moderate magnitude (below 2^70) weigh more.
    for (int i = 0; i < 1000000; ++i) {
        uint64_t bits = rng();
        uint64_t exp = 1023 - 40 + (bits >> 52) % 110;
        m.lf(from_bits((bits & 0x800FFFFFFFFFFFFFULL) | (exp << 52)));
    }
    EXPECT_EQ(m.count, 0);
}

TEST(DecimalText, MatchesStrtodOnPointFileTokens)
{
    std::mt19937_64 rng(424242);
    long bad = 0;
    auto check = [&](const std::string& t) {
        double want = std::strtod(t.c_str(), nullptr);
        double got = scan_decimal(t);
        if (std::memcmp(&want, &got, sizeof want) == 0) return;
        if (++bad <= 5) ADD_FAILURE() << "\"" << t << "\": strtod " << std::hexfloat << want << ", ours " << got;
    };
    for (const char* t : {".", "..", "5.", ".5", "..5", "1..2", "1.2.3", "0", "000", "0000000000000000000000001",
                          "123456789012345678901234", ".00000000000000000000001", "99999999999999999.9",
                          "100000000000000000", "0.0000005", "9007199254740993", "179769313486231580793728971405303"
                          "415079934132710037826936173778980444968292764750946649017977587207096330286416692887910"
                          "946555547851940402630657488671505820681908902000708383676273854845817711531764475730270"
                          "069855571366959622842914819860834936475292719074168444365510704342711559699508093042880"
                          "17731092211.0"})
        check(t);
    check(std::string(400, '9'));   // beyond a double: strtod's own answer
    // Random texts of digits and points up to the 24 characters a field holds.
    std::uniform_int_distribution<int> len(1, 24), pick(0, 10);
    for (int i = 0; i < 3000000; ++i) {
        std::string t;
        int n = len(rng);
        for (int k = 0; k < n; ++k) {
            int c = pick(rng);
            t.push_back(c == 10 ? '.' : static_cast<char>('0' + c));
        }
        if (i % 3 == 0) t[rng() % t.size()] = '.';
        check(t);
    }
    // What the strip reader takes back: the "%lf" texts of survey values.
    std::uniform_real_distribution<double> coord(0, 1e7);
    for (int i = 0; i < 1000000; ++i) {
        double v = coord(rng);
        check(c_lf(v));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", v);
        check(buf);
    }
    EXPECT_EQ(bad, 0);
}

TEST(DblToInt, MatchesTheTextConversion)
{
    std::mt19937_64 rng(7);
    long bad = 0;
    auto check = [&](double v) {
        if (dbl_to_int(v) == ref_dbl_to_int(v)) return;
        if (++bad <= 5) ADD_FAILURE() << std::hexfloat << v << ": " << dbl_to_int(v) << " vs " << ref_dbl_to_int(v);
    };
    const double cases[] = {0.0,    -0.0,   7.0,   -7.0,   6.9999995, 6.9999994999, -6.9999995, 65535.9999996, 65536.0,
                            1e300,  -1e300, 9007199254740992.0, 9007199254740994.0, 1e19, -1e19, INFINITY, -INFINITY,
                            NAN};
    for (double v : cases) check(v);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_int_distribution<int64_t> whole(-5000000, 5000000);
    for (int i = 0; i < 1000000; ++i) {
        double v = wide(rng);
        check(v);
        check(std::floor(v));
        check(static_cast<double>(whole(rng)) - 5e-7);
        check(static_cast<double>(whole(rng)) + 1e-7);
        if (i % 10 == 0) check(from_bits(rng()));
    }
    EXPECT_EQ(bad, 0);
}
