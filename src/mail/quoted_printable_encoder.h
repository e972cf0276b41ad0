// Quoted-printable (RFC 2045) of a text stream as mail lines: one paragraph after another, each
// cut into pieces of at most 65 characters (at a blank where one is near) joined by soft breaks.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

class TQuotedPrintable {
  public:
    // Appends to `output`; it is not cleared first.
    TQuotedPrintable(std::istream& input, std::vector<std::string>& output)
        : input_(input), output_(output) {}

    // Raises EMIMEError "Paragraph is too large" for a paragraph beyond the paragraph buffer.
    void Encode();

    bool Canceled = false;
    std::function<void()> ProcessEvents;

    static constexpr std::size_t kParagraphBuffer = 24576;
    static constexpr std::size_t kPieceLength = 65;

    // Appends the encoded lines of one paragraph (no line end inside it).
    static void EncodeParagraph(const std::string& paragraph, std::vector<std::string>& output);

  private:
    std::istream& input_;
    std::vector<std::string>& output_;
};
