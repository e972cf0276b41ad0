#include "numbers.h"

#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// 10^0 to 10^19, all exact in the 64-bit mantissa.
constexpr std::array<Number, 20> kPowersOfTen = [] {
    std::array<Number, 20> powers{};
    Number p = 1;
    for (auto& power : powers) power = p, p *= 10;
    return powers;
}();

// Plain decimal text of at most 19 digits and no exponent, the form nearly every script
// number takes. Integer mantissa over an exact power of ten: one correctly rounded division,
// so the result equals the general reader's to the last bit. False for anything else.
bool ReadShortDecimal(std::string_view text, char separator, Number& value) {
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') ++i;
    std::uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool fraction = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (++digits > 19) return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            decimals += fraction;
        } else if (c == separator && !fraction) {
            fraction = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    value = static_cast<Number>(mantissa) / kPowersOfTen[static_cast<std::size_t>(decimals)];
    if (negative) value = -value;
    return true;
}

// Plain notation for a value within about a hundred units in the last place of a decimal with
// at most 15 significant digits, as sums of money amounts are: 37, 74.5, 0.3 (for 0.1 + 0.2).
// Such a value lies over thirty times closer to that decimal than to any rounding half of the
// 15th digit, so its 15-digit rounding is that decimal exactly. False otherwise.
bool FormatShortDecimal(Number x, char separator, std::string& out) {
    const Number magnitude = std::fabs(x);
    if (!(magnitude >= 0.0001L && magnitude < 1e15L)) return false;
    for (std::size_t k = 0; k < kPowersOfTen.size(); ++k) {
        const Number scaled = magnitude * kPowersOfTen[k];
        if (scaled >= 1e15L) return false;
        auto whole = static_cast<std::uint64_t>(scaled + 0.5L);
        // 2^-56 relative: far inside the half unit of the 15th digit, at least 5E-16 relative.
        if (std::fabs(scaled - static_cast<Number>(whole)) > scaled * 0x1p-56L) continue;
        if (whole >= 1000000000000000u) return false;
        std::size_t decimals = k;
        for (; decimals > 0 && whole % 10 == 0; --decimals) whole /= 10;
        std::array<char, 24> buffer;
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole).ptr;
        const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
        if (x < 0) out.push_back('-');
        if (decimals == 0) {
            out.append(digits);
        } else if (digits.size() > decimals) {
            out.append(digits.substr(0, digits.size() - decimals));
            out.push_back(separator);
            out.append(digits.substr(digits.size() - decimals));
        } else {
            out.push_back('0');
            out.push_back(separator);
            out.append(decimals - digits.size(), '0');
            out.append(digits);
        }
        return true;
    }
    return false;
}

// Scientific digits of |x| rounded to `digits` significant digits, halves away from zero.
// Gives the digit string (no point) and the decimal exponent of its first digit.
void RoundToSignificant(Number x, int digits, std::string& mantissa, int& exponent) {
    std::array<char, 64> buffer{};
    // Print well past the digits we keep, then round by hand so a dropped half raises.
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(x),
                                std::chars_format::scientific, 30);
    std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    std::size_t e = text.find('e');
    std::string all;
    all.reserve(32);
    for (std::size_t i = 0; i < e; ++i)
        if (IsDigit(text[i])) all.push_back(text[i]);
    int exp10 = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exp10);

    mantissa.assign(all, 0, static_cast<std::size_t>(digits));
    if (all[static_cast<std::size_t>(digits)] >= '5') {
        int i = digits - 1;
        while (i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9')
            mantissa[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++mantissa[static_cast<std::size_t>(i)];
        } else {
            mantissa.insert(mantissa.begin(), '1');
            mantissa.pop_back();
            ++exp10;
        }
    }
    exponent = exp10;
}

// Reads the normalised text ('.' as the point, no '+') to the nearest 80-bit value; false when
// it overflows or underflows the format.
bool ReadNormalNumber(const std::string& normal, Number& value) {
#ifdef _WIN32
    // mingw's from_chars refuses exponents past a double's and rounds through one, losing the
    // extended precision; its strtold reads all 64 bits. The Windows programs never change the
    // C locale, so '.' is the point.
    errno = 0;
    char* end = nullptr;
    value = std::strtold(normal.c_str(), &end);
    return errno != ERANGE && end == normal.c_str() + normal.size();
#else
    auto r = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    return r.ec == std::errc();
#endif
}

}  // namespace

Number ReadNumber(std::string_view text, char separator) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i == n) return 0;
    Number quick;
    if (ReadShortDecimal(text.substr(i, n - i), separator, quick)) return quick;

    // Copy into the form from_chars reads: '.' as the point, no leading '+'. Short numbers
    // stay in the string's own buffer.
    std::string normal;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') normal.push_back('-');
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) normal.push_back(text[i++]), ++digits;
    if (i < n && text[i] == separator) {
        normal.push_back('.');
        ++i;
        while (i < n && IsDigit(text[i])) normal.push_back(text[i++]), ++digits;
    }
    if (digits == 0) return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        normal.push_back('e');
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) normal.push_back(text[i++]);
        std::size_t expDigits = 0;
        while (i < n && IsDigit(text[i])) normal.push_back(text[i++]), ++expDigits;
        if (expDigits == 0) return 0;
    }
    if (i != n) return 0;

    Number value = 0;
    if (!ReadNormalNumber(normal, value) || std::isinf(value)) return 0;
    return value;
}

std::string FormatGeneral(Number x, char separator) {
    if (x == 0 || std::isnan(x)) return "0";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    std::string quick;
    if (FormatShortDecimal(x, separator, quick)) return quick;
    constexpr int kDigits = 15;
    std::string mantissa;
    int exponent = 0;
    RoundToSignificant(x, kDigits, mantissa, exponent);
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    std::string out;
    if (x < 0) out.push_back('-');
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            out += '0';
            out += separator;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += mantissa;
        } else {
            const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            if (mantissa.size() <= intDigits) {
                out += mantissa;
                out.append(intDigits - mantissa.size(), '0');
            } else {
                out.append(mantissa, 0, intDigits);
                out += separator;
                out.append(mantissa, intDigits, std::string::npos);
            }
        }
        return out;
    }
    out += mantissa[0];
    if (mantissa.size() > 1) {
        out += separator;
        out.append(mantissa, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
}

std::string FormatFixed(Number x, int n, char separator) {
    const int decimals = (n >= 0 && n <= 17) ? n : 18;
    std::array<char, 5000> buffer;
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
                                std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    std::string out(buffer.data(), result.ptr);
    // No "-0.00": a value that prints as zero carries no sign.
    if (!out.empty() && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    for (char& c : out)
        if (c == '.') c = separator;
    return out;
}

std::string FormatInteger(std::int64_t i) {
    return std::to_string(i);
}

std::optional<std::int32_t> WholeNumber(Number x) {
    // Beyond 2^32 nothing can round back into range; below it, adding and taking away 2^63
    // leaves the nearest whole number, halves to even, without touching the rounding mode.
    if (!(std::fabs(x) < 4294967296.0L)) return std::nullopt;
    constexpr Number kShift = 9223372036854775808.0L;
    const Number r = x < 0 ? (x - kShift) + kShift : (x + kShift) - kShift;
    if (r < -2147483648.0L || r > 2147483647.0L) return std::nullopt;
    return static_cast<std::int32_t>(r);
}
