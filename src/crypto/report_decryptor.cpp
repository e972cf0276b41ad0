#include "report_decryptor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "encrypted_section.h"
#include "key_agreement.h"
#include "number_text.h"
#include "rc4.h"
#include "sealed_box.h"
#include "terminal_safe.h"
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

enum class Marker {
    mkNone,
    mkLegacyStart,
    mkOlderSealedStart,
    mkSealedStart,
    mkLegacyStop,
    mkSealedStop
};

Marker MarkerOf(std::string_view content, std::string_view* identifier = nullptr) {
    if (content == kStopMarker) return Marker::mkLegacyStop;
    if (content == kSealedStopMarker) return Marker::mkSealedStop;
    for (const auto& [prefix, marker] :
         {std::pair{std::string_view(kStartMarkerPrefix), Marker::mkLegacyStart},
          std::pair{std::string_view(kOlderSealedStartPrefix), Marker::mkOlderSealedStart},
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
    return m == Marker::mkLegacyStart || m == Marker::mkOlderSealedStart ||
           m == Marker::mkSealedStart;
}

bool IsSealedStart(Marker m) {
    return m == Marker::mkOlderSealedStart || m == Marker::mkSealedStart;
}

// Text as it is compared with the order text a section sealed: the quote marks and indent in
// front of each line, the blanks inside it and the line breaks dropped, so that a mail program
// that quoted, re-wrapped or re-spaced the order changes nothing.
void AppendFlat(std::string& flat, std::string_view content) {
    for (char c : content)
        if (c != ' ' && c != '\t') flat += c;
}

std::string_view StripQuoteAndTrail(std::string_view line) {
    std::size_t from = 0;
    while (from < line.size() && IsQuoteOrBlank(line[from])) ++from;
    std::size_t to = line.size();
    while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t')) --to;
    return line.substr(from, to - from);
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

// What the report as a whole gives every section reader: its lines, the same lines flattened
// for comparing order text, and a budget for re-joining wrapped boxes.
struct ReportView {
    std::vector<ReportLine> lines;
    std::string flat;                 // every line's content, blanks dropped, one after another
    std::vector<std::size_t> flatAt;  // where each line's part of `flat` begins; one more at end
    std::size_t joinBudget = 0;       // hexadecimal digits that re-joining may still open
    std::size_t failBudget = 0;       // boxes that may still fail to open before no more are tried
    bool gaveUp = false;              // failBudget ran out
};

// What the readers of both kinds share: the section's extent, the output and its problems.
class SectionReader {
  public:
    SectionReader(ReportView& view, const std::vector<SellerKey>& keys, DecryptedReport& out)
        : view_(view), lines_(view.lines), keys_(keys), out_(out) {}

    // Reads the section whose start marker is at `start`; returns the index after it.
    std::size_t Read(std::size_t start) {
        ++out_.sections;
        start_ = start;
        problems_ = 0;
        std::string_view identifier;
        kind_ = MarkerOf(lines_[start].content, &identifier);
        const Marker stop = IsSealedStart(kind_) ? Marker::mkSealedStop : Marker::mkLegacyStop;
        end_ = start + 1;
        while (end_ < lines_.size() && MarkerOf(lines_[end_].content) != stop &&
               !IsStart(MarkerOf(lines_[end_].content)))
            ++end_;
        stopped_ = end_ < lines_.size() && MarkerOf(lines_[end_].content) == stop;
        const std::size_t after = stopped_ ? end_ + 1 : end_;

        const bool sealed = IsSealedStart(kind_);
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
        if (kind_ == Marker::mkOlderSealedStart)
            out_.notes.push_back(Where() +
                                 " is in the older sealed format: it cannot show lines cut from"
                                 " its end or a section moved from another order");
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

    // A box found in the section: its lines, and its message when it opened.
    struct FoundBox {
        std::size_t first = 0, last = 0;
        std::optional<std::string> message;
    };

    // One box a line. Without a stop marker the section ends before the first line that is
    // no hexadecimal text (a signature, the next report); a line that is one but does not open
    // is a changed box, inside the section.
    std::size_t ReadSealed(std::size_t after) {
        std::vector<FoundBox> boxes;
        std::size_t k = start_ + 1;
        Copy(start_);
        for (; k < end_; ++k) {
            const std::string_view content = lines_[k].content;
            if (!stopped_ && (content.empty() || !AllHex(content))) break;
            if (content.empty()) continue;  // a blank line a mail program put in
            FoundBox found;
            found.first = k;
            found.message = OpenBox(k);
            found.last = k;
            boxes.push_back(std::move(found));
        }
        if (kind_ == Marker::mkOlderSealedStart)
            CheckOlderBoxes(boxes);
        else
            CheckBoxes(boxes);
        if (view_.gaveUp && !toldGaveUp_) {
            Problem("has too many lines that do not open as boxes; the rest were not tried");
            toldGaveUp_ = true;
        }
        if (!stopped_) {
            Problem("has no stop marker; read to " + LineName(k - 1) +
                    ", lines at its end may be missing");
            return k;
        }
        Copy(end_);
        return after;
    }

    void CopyUnopened(const FoundBox& found, const std::string& why) {
        Problem("has a box at " + LineName(found.first) + " " + why + "; copied as it came");
        for (std::size_t k = found.first; k <= found.last; ++k) Copy(k);
    }

    // The older format: each box holds its index and its line.
    void CheckOlderBoxes(const std::vector<FoundBox>& boxes) {
        std::uint32_t expected = 0;
        for (const FoundBox& found : boxes) {
            const auto opened =
                found.message ? ReadOlderLine(*found.message) : std::optional<OpenedLine>();
            if (!opened) {
                CopyUnopened(found,
                             "that does not open (it was changed, or sealed for another key)");
                continue;
            }
            CheckNumber(opened->index + 1, expected + 1, found.last);
            expected = std::max(expected, opened->index + 1);
            Emit(opened->text);
        }
    }

    // Box 0 seals the order text, boxes 1 to n the lines, box n + 1 the count n; all carry
    // the section's id.
    void CheckBoxes(const std::vector<FoundBox>& boxes) {
        std::vector<std::optional<SectionBox>> read;
        read.reserve(boxes.size());
        for (const FoundBox& found : boxes)
            read.push_back(found.message ? ReadSectionBox(*found.message)
                                         : std::optional<SectionBox>());
        // The section's id is the one its order box carries; without one, the id most boxes
        // carry.
        std::optional<SectionId> id;
        std::map<SectionId, int> votes;
        for (const auto& box : read) {
            if (!box) continue;
            if (box->number == 0 && box->kind == 1) {
                id = box->id;
                break;
            }
            ++votes[box->id];
        }
        if (!id && !votes.empty())
            id = std::max_element(votes.begin(), votes.end(), [](const auto& a, const auto& b) {
                     return a.second < b.second;
                 })->first;

        std::uint32_t expected = 0;  // the next box's number
        bool haveOrder = false, haveEnd = false;
        std::unordered_set<std::uint32_t> seen;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const FoundBox& found = boxes[i];
            const auto& box = read[i];
            if (!box) {
                CopyUnopened(found,
                             "that does not open (it was changed, or sealed for another key)");
                continue;
            }
            if (box->id != *id) {
                CopyUnopened(found, "that belongs to another section");
                continue;
            }
            if (haveEnd) Problem("has a box after its end, at " + LineName(found.first));
            if (expected == 0 && box->number > 0) expected = 1;  // no order box: said below
            if (!seen.insert(box->number).second) {
                Problem("has its " + BoxName(box->number) + " twice, at " + LineName(found.first));
            } else if (box->number != expected) {
                CheckNumber(box->number, expected, found.last);
            }
            expected = std::max(expected, box->number + 1);
            switch (box->kind) {
                case 1:
                    if (box->number != 0) Problem("has an order box out of place");
                    haveOrder = true;
                    CheckOrder(box->payload);
                    break;
                case 0:
                    Emit(box->payload);
                    break;
                case 2:
                    haveEnd = true;
                    if (box->payload != std::to_string(box->number - 1))
                        Problem("has an end box that counts " + TerminalSafe(box->payload) +
                                " lines where " + std::to_string(box->number - 1) + " stand");
                    break;
                default:
                    Problem("has a box of unknown kind " + std::to_string(box->kind) + " at " +
                            LineName(found.first));
            }
        }
        if (!haveOrder) Problem("lacks the box that seals its order text");
        if (!haveEnd)
            Problem(expected > 1 ? "lacks its end box: lines after its line " +
                                       std::to_string(expected - 1) + " may have been cut off"
                                 : "lacks its end box: its lines may have been cut off");
    }

    static std::string BoxName(std::uint32_t number) {
        return number == 0 ? "order box" : "line " + std::to_string(number);
    }

    // Numbers count from 1 for the lines of either format; `expected` is the next one due.
    void CheckNumber(std::uint32_t number, std::uint32_t expected, std::size_t at) {
        if (number > expected)
            Problem(MissingLines(expected, number) + " before " + LineName(at));
        else if (number < expected)
            Problem("has its " + BoxName(number) + " out of order, at " + LineName(at));
    }

    // The order text sealed in box 0 against the lines above the start marker, flattened.
    void CheckOrder(const std::string& sealed) {
        std::string flat;
        std::vector<std::string_view> shown;
        std::string_view rest = sealed;
        while (!rest.empty()) {
            const std::size_t lf = rest.find('\n');
            std::string_view line = rest.substr(0, lf);
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            AppendFlat(flat, TextAsUtf8(StripQuoteAndTrail(line)));
            shown.push_back(line);
        }
        const std::string_view above(view_.flat.data(), view_.flatAt[start_]);
        if (above.ends_with(flat)) return;
        std::string problem =
            "was sealed for other order lines than the ones above it; the order text it was"
            " sealed with:";
        for (std::string_view line : shown) problem += "\n    | " + TerminalSafe(TextAsUtf8(line));
        problems_++;
        out_.problems.push_back(TerminalSafe(Where() + " ") + problem);
    }

    // One try to open a box. A text too short to be a box is no try. Every try that fails
    // costs a key agreement, so the tries that fail are bounded by the report's size; the
    // digits re-joined texts make are bounded too. A text of boxes that never open thus stays
    // linear in time.
    std::optional<std::string> TryOpen(std::string_view hex, bool joined) const {
        const std::size_t least =
            2 * (SealedOverhead() + (kind_ == Marker::mkSealedStart ? 21 : 4));
        if (hex.size() < least || hex.size() % 2 != 0) return std::nullopt;
        if (view_.failBudget == 0 || (joined && hex.size() > view_.joinBudget)) {
            view_.gaveUp = true;
            return std::nullopt;
        }
        if (joined) view_.joinBudget -= hex.size();
        auto opened = OpenSealedMessage(key_->sealedPublic, key_->sealedPrivate, hex);
        if (!opened) --view_.failBudget;
        return opened;
    }

    // Opens the box at line k. Boxes are long lines, which a mail program may have wrapped at
    // one width: every piece but the last as long as the first, the last no longer. A box that
    // does not open is joined with such pieces after it (k is then its last line): first up to
    // the first shorter piece, where a wrapped box ends, then, for a box whose length was a
    // multiple of the width, at each piece before it.
    std::optional<std::string> OpenBox(std::size_t& k) const {
        const std::string_view first = lines_[k].content;
        auto opened = TryOpen(first, false);
        if (opened) return opened;
        const std::size_t width = first.size();
        std::vector<std::size_t> ends;  // where the joined text ends after each piece
        std::string joined(first);
        std::size_t last = k;
        for (std::size_t j = k + 1; j < end_; ++j) {
            const std::string_view piece = lines_[j].content;
            if (piece.empty() || piece.size() > width || !AllHex(piece)) break;
            if (piece.size() > view_.joinBudget) {
                view_.gaveUp = true;
                break;
            }
            view_.joinBudget -= piece.size();
            joined += piece;
            ends.push_back(joined.size());
            last = j;
            if (piece.size() < width) break;  // the last piece of a wrapped box is the shortest
        }
        if (ends.empty()) return std::nullopt;
        const bool endsShort = lines_[last].content.size() < width;
        if (endsShort && (opened = TryOpen(joined, true))) {
            k = last;
            return opened;
        }
        for (std::size_t i = 0; i < ends.size() - (endsShort ? 1 : 0); ++i) {
            if ((opened = TryOpen(std::string_view(joined).substr(0, ends[i]), true))) {
                k += i + 1;
                return opened;
            }
        }
        return std::nullopt;
    }

    static std::string MissingLines(std::uint32_t from, std::uint32_t to) {
        if (to == from + 1) return "lacks its line " + std::to_string(from);
        return "lacks its lines " + std::to_string(from) + " to " + std::to_string(to - 1);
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
        out_.text += TerminalSafe(marker.prefix);
        out_.text += TerminalSafe(TextAsUtf8(plain));  // an older program's line is Windows-1252
        out_.text += marker.end.empty() ? std::string_view("\n") : marker.end;
    }

    // The marker lines stay in the output, so the reader sees where the encrypted lines were.
    void Copy(std::size_t k) {
        out_.text += TerminalSafe(lines_[k].text);
        out_.text += lines_[k].end;
    }

    void Problem(const std::string& problem) {
        out_.problems.push_back(TerminalSafe(Where() + " " + problem));
        ++problems_;
    }

    // Records the problem and copies lines [from, after) as they stand.
    void Fail(const std::string& problem, std::size_t from, std::size_t after) {
        Problem(problem);
        for (std::size_t k = from; k < after; ++k) Copy(k);
    }

    ReportView& view_;
    const std::vector<ReportLine>& lines_;
    const std::vector<SellerKey>& keys_;
    const SellerKey* key_ = nullptr;  // the key of the section being read
    DecryptedReport& out_;
    Marker kind_ = Marker::mkNone;
    std::size_t start_ = 0, end_ = 0;
    bool stopped_ = false;
    bool toldGaveUp_ = false;
    int problems_ = 0;
};

}  // namespace

DecryptedReport DecryptReport(std::string_view report, const SellerKey& key) {
    return DecryptReport(report, std::vector<SellerKey>{key});
}

DecryptedReport DecryptReport(std::string_view report, const std::vector<SellerKey>& keys) {
    DecryptedReport out;
    out.text.reserve(report.size());
    ReportView view;
    view.lines = SplitReport(report);
    view.flatAt.reserve(view.lines.size() + 1);
    for (const ReportLine& line : view.lines) {
        view.flatAt.push_back(view.flat.size());
        AppendFlat(view.flat, line.content);
    }
    view.flatAt.push_back(view.flat.size());
    // Re-joining a wrapped box opens its digits once per piece; sixteen times the report (and a
    // little more for a short one) is far more than a wrapped report needs.
    view.joinBudget = 16 * report.size() + (std::size_t{1} << 20);
    // A failed try costs a key agreement (some tens of microseconds): a thousand, and one more
    // for every 8 KB, is far more than a damaged real report has.
    view.failBudget = 1024 + report.size() / 8192;

    const auto& lines = view.lines;
    SectionReader reader(view, keys, out);
    std::optional<std::size_t> sealedEnd;  // where the lines after the last sealed section begin
    for (std::size_t i = 0; i < lines.size();) {
        const Marker marker = MarkerOf(lines[i].content);
        if (IsStart(marker)) {
            i = reader.Read(i);
            sealedEnd =
                marker == Marker::mkSealedStart ? std::optional<std::size_t>(i) : std::nullopt;
        } else {
            out.text += TerminalSafe(lines[i].text);
            out.text += lines[i].end;
            ++i;
        }
    }
    if (sealedEnd) {
        std::size_t k = *sealedEnd;
        while (k < lines.size() && lines[k].content.empty()) ++k;
        if (k < lines.size())
            out.notes.push_back("the lines from " + LineName(k) +
                                " on stand below the last sealed section: no seal covers them");
    }
    return out;
}
