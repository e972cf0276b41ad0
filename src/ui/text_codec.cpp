#include "text_codec.h"

#include <array>
#include <unordered_map>

namespace {

// 0x80 to 0x9F in Windows-1252. The five unassigned bytes map to the C1 controls of the same
// value so that they too come back unchanged.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ToUnicode(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : char16_t{byte};
}

const std::unordered_map<char16_t, char>& Reverse() {
    static const std::unordered_map<char16_t, char> table = [] {
        std::unordered_map<char16_t, char> t;
        for (int b = 0x80; b < 0xA0; ++b)
            t[kHigh[static_cast<std::size_t>(b - 0x80)]] = static_cast<char>(b);
        return t;
    }();
    return table;
}

}  // namespace

QString ToQt(std::string_view bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* data = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        data[i] = QChar(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

std::string FromQt(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
        } else {
            auto it = Reverse().find(u);
            out.push_back(it != Reverse().end() ? it->second : '?');
        }
    }
    return out;
}
