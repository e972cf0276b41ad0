#include "numbers.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
        while (i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9') mantissa[static_cast<std::size_t>(i--)] = '0';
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

}  // namespace

Number ReadNumber(std::string_view text, char separator) {
    std::size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    while (n > i && text[n - 1] == ' ') --n;
    if (i == n) return 0;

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
    auto r = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (r.ec != std::errc() || std::isinf(value)) return 0;
    return value;
}

std::string FormatGeneral(Number x, char separator) {
    if (x == 0 || std::isnan(x)) return "0";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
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

std::string FormatInteger(std::int64_t i) { return std::to_string(i); }

std::optional<std::int32_t> WholeNumber(Number x) {
    if (std::isnan(x)) return std::nullopt;
    Number r = std::nearbyint(x);
    if (r < -2147483648.0L || r > 2147483647.0L) return std::nullopt;
    return static_cast<std::int32_t>(r);
}
