// Quoted-printable paragraphs: line ends, the 65-character cut and the escapes.
#include "quoted_printable_encoder.h"

#include <streambuf>

#include "mime_error.h"
#include "pump_throttle.h"

namespace {

void AppendEscaped(const std::string& text, std::size_t from, std::size_t to, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == '=' || c >= 127) {
            out.push_back('=');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

void TQuotedPrintable::EncodeParagraph(const std::string& p, std::vector<std::string>& output) {
    std::size_t start = 0;
    while (p.size() - start >= kPieceLength) {
        // Look back from just after the next 65 characters for a blank to break before.
        std::size_t end = start + kPieceLength;
        std::size_t j = std::min(end, p.size() - 1);
        while (j > start && p[j] != ' ') --j;
        if (j > start) end = j;
        std::string line;
        AppendEscaped(p, start, end, line);
        line.push_back('=');
        output.push_back(std::move(line));
        start = end;
    }
    std::string last;
    AppendEscaped(p, start, p.size(), last);
    output.push_back(std::move(last));
}

void TQuotedPrintable::Encode() {
    std::streambuf* in = input_.rdbuf();
    using Traits = std::char_traits<char>;
    const auto eof = Traits::eof();
    PumpThrottle pump(ProcessEvents, 1024);
    std::string paragraph;
    while (!Canceled && in->sgetc() != eof) {
        paragraph.clear();
        for (;;) {
            const auto c = in->sbumpc();
            if (c == eof) break;
            pump.Tick();
            const bool isLast = in->sgetc() == eof;
            if ((c == '\r' || c == '\n') && !isLast) {
                // CR LF is one line end; any other CR or LF is one on its own, so the empty
                // lines of a file written with bare line feeds are kept.
                if (c == '\r' && in->sgetc() == '\n') in->sbumpc();
                break;
            }
            if (paragraph.size() == kParagraphBuffer) throw EMIMEError("Paragraph is too large");
            paragraph.push_back(Traits::to_char_type(c));
        }
        EncodeParagraph(paragraph, output_);
    }
}
