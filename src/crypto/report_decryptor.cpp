#include "report_decryptor.h"

#include <optional>
#include <vector>

#include "encrypted_section.h"
#include "key_agreement.h"
#include "number_text.h"
#include "rc4.h"
#include "sealed_box.h"
#include "unicode_text.h"

namespace {

struct ReportLine {
    std::string_view text;     // without its line break
    std::string_view end;      // "\r\n", "\n", or empty for a last line without one
    std::string_view prefix;   // the quote marks and indent in front of the content
    std::string_view content;  // the rest, blanks and tabs at its end dropped
};

bool IsQuoteOrBlank(char c) {
    return c == ' ' || c == '\t' || c == '>';
}

std::vector<ReportLine> SplitReport(std::string_view report) {
    std::vector<ReportLine> lines;
    while (!report.empty()) {
        const std::size_t lf = report.find('\n');
        ReportLine line;
        if (lf == std::string_view::npos) {
            line.text = report;
            report = {};
        } else {
            const std::size_t cut = lf > 0 && report[lf - 1] == '\r' ? lf - 1 : lf;
            line.text = report.substr(0, cut);
            line.end = report.substr(cut, lf + 1 - cut);
            report.remove_prefix(lf + 1);
        }
        std::size_t from = 0;
        while (from < line.text.size() && IsQuoteOrBlank(line.text[from])) ++from;
        std::size_t to = line.text.size();
        while (to > from && (line.text[to - 1] == ' ' || line.text[to - 1] == '\t')) --to;
        line.prefix = line.text.substr(0, from);
        line.content = line.text.substr(from, to - from);
        lines.push_back(line);
    }
    return lines;
}

enum class Marker { mkNone, mkLegacyStart, mkSealedStart, mkLegacyStop, mkSealedStop };

Marker MarkerOf(std::string_view content, std::string_view* identifier = nullptr) {
    if (content == kStopMarker) return Marker::mkLegacyStop;
    if (content == kSealedStopMarker) return Marker::mkSealedStop;
    for (const auto& [prefix, marker] :
         {std::pair{std::string_view(kStartMarkerPrefix), Marker::mkLegacyStart},
          std::pair{std::string_view(kSealedStartPrefix), Marker::mkSealedStart}}) {
        const std::string_view suffix = kStartMarkerSuffix;
        if (content.size() == prefix.size() + 8 + suffix.size() && content.starts_with(prefix) &&
            content.ends_with(suffix)) {
            if (identifier) *identifier = content.substr(prefix.size(), 8);
            return marker;
        }
    }
    return Marker::mkNone;
}

bool IsStart(Marker m) {
    return m == Marker::mkLegacyStart || m == Marker::mkSealedStart;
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

// What the readers of both kinds share: the section's extent, the output and its problems.
class SectionReader {
  public:
    SectionReader(const std::vector<ReportLine>& lines, const std::vector<SellerKey>& keys,
                  DecryptedReport& out)
        : lines_(lines), keys_(keys), out_(out) {}

    // Reads the section whose start marker is at `start`; returns the index after it.
    std::size_t Read(std::size_t start) {
        ++out_.sections;
        start_ = start;
        problems_ = 0;
        std::string_view identifier;
        const Marker kind = MarkerOf(lines_[start].content, &identifier);
        const Marker stop =
            kind == Marker::mkSealedStart ? Marker::mkSealedStop : Marker::mkLegacyStop;
        end_ = start + 1;
        while (end_ < lines_.size() && MarkerOf(lines_[end_].content) != stop &&
               !IsStart(MarkerOf(lines_[end_].content)))
            ++end_;
        stopped_ = end_ < lines_.size() && MarkerOf(lines_[end_].content) == stop;
        const std::size_t after = stopped_ ? end_ + 1 : end_;

        const bool sealed = kind == Marker::mkSealedStart;
        key_ = nullptr;
        for (const SellerKey& key : keys_)
            if (SameIdentifier(identifier, KeyIdentifier(key)) &&
                sealed == (key.kind == SellerKeyKind::skSealed)) {
                key_ = &key;
                break;
            }
        if (!key_) {
            std::string mine;
            for (const SellerKey& key : keys_)
                mine += (mine.empty() ? "" : ", ") + KeyIdentifier(key);
            Fail("is for the key " + std::string(identifier) + ", not for " +
                     (keys_.size() == 1 ? "this key (" : "these keys (") + mine + ")",
                 start, after);
            return Done(after);
        }
        return Done(sealed ? ReadSealed(after) : ReadLegacy(after));
    }

  private:
    std::size_t Done(std::size_t after) {
        if (problems_ == 0)
            ++out_.decrypted;
        else
            ++out_.failed;
        return after;
    }

    std::size_t ReadLegacy(std::size_t after) {
        CipherState cipher;
        const std::size_t body = start_ + 1 + static_cast<std::size_t>(key_->bits / 256);
        if (!KeyFromPublicValue(cipher)) {
            Fail("has a damaged public value (" + LineName(start_ + 1) + " to " +
                     LineName(body - 1) + ")",
                 start_, after);
            return after;
        }
        Copy(start_);

        for (std::size_t k = body; k < end_; k += 2) {
            std::string problem;
            std::string_view first, second;
            if (k + 1 >= end_) {
                problem = "has a line without its partner at " + LineName(k);
            } else {
                first = lines_[k].content;
                second = lines_[k + 1].content;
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
                out_.notes.push_back(Where() + " has no stop line; read to " + LineName(k - 1) +
                                     ", the lines after it are copied as they came");
                return k;
            }
            if (!problem.empty()) {
                Fail(problem, k, after);
                return after;
            }
            std::vector<std::uint8_t> bytes;
            ReadHexBytes(std::string(first) + std::string(second), bytes);
            std::string plain(bytes.size(), '\0');
            for (std::size_t b = 0; b < plain.size(); ++b)
                plain[b] = static_cast<char>(bytes[b] ^ CipherByte(cipher));
            Emit(plain);
        }
        if (!stopped_)
            out_.notes.push_back(
                Where() + " has no stop line; read to " +
                (end_ < lines_.size() ? "the next section" : "the end of the report"));
        else
            Copy(end_);
        return after;
    }

    // One box a line. Without a stop marker the section ends before the first line that is
    // no hexadecimal text (a signature, the next report); a line that is one but does not open
    // is a changed box, inside the section.
    std::size_t ReadSealed(std::size_t after) {
        std::uint32_t expected = 0;
        std::size_t k = start_ + 1;
        Copy(start_);
        for (; k < end_; ++k) {
            const std::string_view content = lines_[k].content;
            if (!stopped_ && (content.empty() || !AllHex(content))) break;
            if (content.empty()) continue;  // a blank line a mail program put in
            const std::size_t first = k;
            const auto opened = OpenBox(k);
            if (!opened) {
                Problem("has a box that does not open at " + LineName(first) +
                        " (it was changed, or sealed for another key); copied as it came");
                out_.text += lines_[first].text;
                out_.text += lines_[first].end;
                continue;
            }
            if (opened->index > expected) {
                Problem(MissingLines(expected, opened->index) + " before " + LineName(k));
                expected = opened->index + 1;
            } else if (opened->index < expected) {
                Problem("has its line " + std::to_string(opened->index + 1) + " out of order, at " +
                        LineName(k));
            } else {
                ++expected;
            }
            Emit(opened->text);
        }
        if (!stopped_) {
            Problem("has no stop marker; read to " + LineName(k - 1) +
                    ", lines at its end may be missing");
            return k;
        }
        Copy(end_);
        return after;
    }

    // Opens the box at line k. Boxes are long lines, which a mail program may have wrapped:
    // a box that does not open is joined with the hexadecimal lines after it, one at a time,
    // until it opens; k is then its last line.
    std::optional<OpenedLine> OpenBox(std::size_t& k) const {
        std::string joined(lines_[k].content);
        auto opened = OpenSealedLine(key_->sealedPublic, key_->sealedPrivate, joined);
        constexpr std::size_t kMostPieces = 64;
        for (std::size_t j = k + 1; !opened && j < end_ && j - k < kMostPieces; ++j) {
            const std::string_view piece = lines_[j].content;
            if (piece.empty() || !AllHex(piece)) break;
            joined += piece;
            opened = OpenSealedLine(key_->sealedPublic, key_->sealedPrivate, joined);
            if (opened) k = j;
        }
        return opened;
    }

    static std::string MissingLines(std::uint32_t from, std::uint32_t to) {
        if (to == from + 1) return "lacks its line " + std::to_string(from + 1);
        return "lacks its lines " + std::to_string(from + 1) + " to " + std::to_string(to);
    }

    std::string Where() const { return "the section at " + LineName(start_); }

    // The customer's public value: the lines after the start marker, 64 digits each.
    bool KeyFromPublicValue(CipherState& cipher) const {
        const std::size_t count = static_cast<std::size_t>(key_->bits / 256);
        if (end_ - start_ - 1 < count) return false;
        std::string digits;
        for (std::size_t k = start_ + 1; k <= start_ + count; ++k) {
            const std::string_view line = lines_[k].content;
            if (line.size() != 64) return false;
            digits += line;
        }
        NumberBuffer customer;
        if (!ReadHexNumber(digits, customer) || !IsUsablePublicValue(customer, key_->bits))
            return false;
        SectionKey key;
        if (!ComputeSharedKey(key, key_->privateExponent, customer, key_->bits)) return false;
        cipher.key = key;
        CipherInit(cipher, SectionKeyLength(key_->bits));
        return true;
    }

    // A plain line takes the start marker's quote marks and indent, and its line break, so a
    // CR LF report stays CR LF and a quoted one stays quoted.
    void Emit(std::string_view plain) {
        const ReportLine& marker = lines_[start_];
        out_.text += marker.prefix;
        out_.text += TextAsUtf8(plain);  // an older program's line is Windows-1252
        out_.text += marker.end.empty() ? std::string_view("\n") : marker.end;
    }

    // The marker lines stay in the output as they came, so the reader sees where the
    // encrypted lines were.
    void Copy(std::size_t k) {
        out_.text += lines_[k].text;
        out_.text += lines_[k].end;
    }

    void Problem(const std::string& problem) {
        out_.problems.push_back(Where() + " " + problem);
        ++problems_;
    }

    // Records the problem and copies lines [from, after) as they stand.
    void Fail(const std::string& problem, std::size_t from, std::size_t after) {
        Problem(problem);
        for (std::size_t k = from; k < after; ++k) {
            out_.text += lines_[k].text;
            out_.text += lines_[k].end;
        }
    }

    const std::vector<ReportLine>& lines_;
    const std::vector<SellerKey>& keys_;
    const SellerKey* key_ = nullptr;  // the key of the section being read
    DecryptedReport& out_;
    std::size_t start_ = 0, end_ = 0;
    bool stopped_ = false;
    int problems_ = 0;
};

}  // namespace

DecryptedReport DecryptReport(std::string_view report, const SellerKey& key) {
    return DecryptReport(report, std::vector<SellerKey>{key});
}

DecryptedReport DecryptReport(std::string_view report, const std::vector<SellerKey>& keys) {
    DecryptedReport out;
    out.text.reserve(report.size());
    const std::vector<ReportLine> lines = SplitReport(report);
    SectionReader reader(lines, keys, out);
    for (std::size_t i = 0; i < lines.size();) {
        if (IsStart(MarkerOf(lines[i].content))) {
            i = reader.Read(i);
        } else {
            out.text += lines[i].text;
            out.text += lines[i].end;
            ++i;
        }
    }
    return out;
}
