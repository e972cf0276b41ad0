#include "report_decryptor.h"

#include "encrypted_section.h"
#include "key_agreement.h"
#include "number_text.h"
#include "rc4.h"
#include "unicode_text.h"

namespace {

constexpr std::string_view kStartPrefix = "-----Start Encrypt ";
constexpr std::string_view kStartSuffix = " -----";

struct ReportLine {
    std::string_view text;  // without its line break
    std::string_view end;   // "\r\n", "\n", or empty for a last line without one
};

std::vector<ReportLine> SplitReport(std::string_view report) {
    std::vector<ReportLine> lines;
    while (!report.empty()) {
        const std::size_t lf = report.find('\n');
        if (lf == std::string_view::npos) {
            lines.push_back({report, {}});
            break;
        }
        const std::size_t cut = lf > 0 && report[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back({report.substr(0, cut), report.substr(cut, lf + 1 - cut)});
        report.remove_prefix(lf + 1);
    }
    return lines;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsStartMarker(std::string_view line, std::string_view* identifier = nullptr) {
    line = TrimEnd(line);
    if (line.size() != kStartPrefix.size() + 8 + kStartSuffix.size() ||
        !line.starts_with(kStartPrefix) || !line.ends_with(kStartSuffix))
        return false;
    if (identifier) *identifier = line.substr(kStartPrefix.size(), 8);
    return true;
}

bool IsStopMarker(std::string_view line) {
    return TrimEnd(line) == kStopMarker;
}

bool SameIdentifier(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

bool AllHex(std::string_view s) {
    for (char c : s)
        if (HexDigitValue(c) < 0) return false;
    return true;
}

std::string LineName(std::size_t index) {
    return "line " + std::to_string(index + 1);
}

class SectionReader {
  public:
    SectionReader(const std::vector<ReportLine>& lines, const SellerKey& key, DecryptedReport& out)
        : lines_(lines), key_(key), out_(out) {}

    // Reads the section whose start marker is at `start`; returns the index after it.
    std::size_t Read(std::size_t start) {
        ++out_.sections;
        start_ = start;
        end_ = start + 1;
        while (end_ < lines_.size() && !IsStopMarker(lines_[end_].text) &&
               !IsStartMarker(lines_[end_].text))
            ++end_;
        stopped_ = end_ < lines_.size() && IsStopMarker(lines_[end_].text);
        const std::size_t after = stopped_ ? end_ + 1 : end_;

        std::string_view identifier;
        IsStartMarker(lines_[start].text, &identifier);
        if (!SameIdentifier(identifier, KeyIdentifier(key_))) {
            Fail("is for the key " + std::string(identifier) + ", not for this key (" +
                     KeyIdentifier(key_) + ")",
                 start, after);
            return after;
        }

        CipherState cipher;
        const std::size_t body = start + 1 + static_cast<std::size_t>(key_.bits / 256);
        if (!KeyFromPublicValue(cipher)) {
            Fail("has a damaged public value (" + LineName(start + 1) + " to " +
                     LineName(body - 1) + ")",
                 start, after);
            return after;
        }

        for (std::size_t k = body; k < end_; k += 2) {
            std::string problem;
            std::string_view first, second;
            if (k + 1 >= end_) {
                problem = "has a line without its partner at " + LineName(k);
            } else {
                first = TrimEnd(lines_[k].text);
                second = TrimEnd(lines_[k + 1].text);
                if ((first.size() + second.size()) % 2 != 0)
                    problem = "has an odd number of hexadecimal digits";
                else if (first.size() != second.size())
                    problem = "has two lines of different length";
                else if (!AllHex(first) || !AllHex(second))
                    problem = "has a character that is no hexadecimal digit";
                if (!problem.empty())
                    problem += " in the line pair at lines " + std::to_string(k + 1) + " and " +
                               std::to_string(k + 2);
            }
            if (!problem.empty() && !stopped_) {
                // Without a stop line nothing marks the section's end: what follows the last
                // readable pair (the next report's first lines, a signature) is plain text.
                ++out_.decrypted;
                out_.notes.push_back(Where() + " has no stop line; read to " + LineName(k - 1) +
                                     ", the lines after it are copied as they came");
                return k;
            }
            if (!problem.empty()) {
                Fail(problem, k, after);
                return after;
            }
            const std::string digits = std::string(first) + std::string(second);
            std::string plain(first.size(), '\0');
            for (std::size_t b = 0; b < plain.size(); ++b) {
                const int value =
                    HexDigitValue(digits[2 * b]) << 4 | HexDigitValue(digits[2 * b + 1]);
                plain[b] = static_cast<char>(static_cast<std::uint8_t>(value) ^ CipherByte(cipher));
            }
            out_.text += TextAsUtf8(plain);  // an older program's line is Windows-1252
            out_.text += PlainLineEnd();
        }
        ++out_.decrypted;
        if (!stopped_)
            out_.notes.push_back(
                Where() + " has no stop line; read to " +
                (end_ < lines_.size() ? "the next section" : "the end of the report"));
        return after;
    }

  private:
    std::string Where() const { return "the section at " + LineName(start_); }

    // The customer's public value: the lines after the start marker, 64 digits each.
    bool KeyFromPublicValue(CipherState& cipher) const {
        const std::size_t count = static_cast<std::size_t>(key_.bits / 256);
        if (end_ - start_ - 1 < count) return false;
        std::string digits;
        for (std::size_t k = start_ + 1; k <= start_ + count; ++k) {
            const std::string_view line = TrimEnd(lines_[k].text);
            if (line.size() != 64) return false;
            digits += line;
        }
        NumberBuffer customer;
        if (!ReadHexNumber(digits, customer) || !IsUsablePublicValue(customer, key_.bits))
            return false;
        SectionKey key;
        if (!ComputeSharedKey(key, key_.privateExponent, customer, key_.bits)) return false;
        cipher.key = key;
        CipherInit(cipher, SectionKeyLength(key_.bits));
        return true;
    }

    // Decrypted lines take the start marker's line break, so a CR LF report stays CR LF.
    std::string_view PlainLineEnd() const {
        return lines_[start_].end.empty() ? std::string_view("\n") : lines_[start_].end;
    }

    // Records the problem and copies lines [from, after) as they stand.
    void Fail(const std::string& problem, std::size_t from, std::size_t after) {
        out_.problems.push_back(Where() + " " + problem);
        for (std::size_t k = from; k < after; ++k) {
            out_.text += lines_[k].text;
            out_.text += lines_[k].end;
        }
    }

    const std::vector<ReportLine>& lines_;
    const SellerKey& key_;
    DecryptedReport& out_;
    std::size_t start_ = 0, end_ = 0;
    bool stopped_ = false;
};

}  // namespace

DecryptedReport DecryptReport(std::string_view report, const SellerKey& key) {
    DecryptedReport out;
    out.text.reserve(report.size());
    const std::vector<ReportLine> lines = SplitReport(report);
    SectionReader reader(lines, key, out);
    for (std::size_t i = 0; i < lines.size();) {
        if (IsStartMarker(lines[i].text)) {
            i = reader.Read(i);
        } else {
            out.text += lines[i].text;
            out.text += lines[i].end;
            ++i;
        }
    }
    return out;
}
