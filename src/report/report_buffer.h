// The report: the order as lines of text, and the switch that routes new lines into an
// encrypted section.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script_error.h"

// Receives the lines added while an encrypted section is open.
class LineEncryptor {
  public:
    virtual ~LineEncryptor() = default;
    virtual void WriteEncryptedLine(std::string_view line) = 0;
};

class ReportBuffer {
  public:
    // Every line a script adds goes through here.
    void AppendReportLine(std::string_view line) {
        if (encrypting_ && encryptor_)
            encryptor_->WriteEncryptedLine(line);
        else
            AppendPlainLine(line);
    }
    // Marker lines and public values go in as they are, never encrypted.
    void AppendPlainLine(std::string_view line) {
        // A script that adds lines without end stops here, not when the machine runs dry.
        if (bytes_ + line.size() + 2 > kMaxBytes)
            throw ScriptError("The report is too large: it may hold at most 256 MB");
        lines_.emplace_back(line);
        bytes_ += line.size() + 2;
    }

    // Empties the report and closes an open section without its stop line.
    void Clear() {
        lines_.clear();
        bytes_ = 0;
        encrypting_ = false;
    }

    bool Encrypting() const { return encrypting_; }
    void SetEncrypting(bool on, LineEncryptor* encryptor) {
        encrypting_ = on;
        if (encryptor) encryptor_ = encryptor;
    }

    const std::vector<std::string>& Lines() const { return lines_; }

    // Every line followed by CR LF, the last one included.
    std::string Text() const {
        std::string text;
        text.reserve(bytes_);
        for (const auto& l : lines_) {
            text += l;
            text += "\r\n";
        }
        return text;
    }

  private:
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    std::vector<std::string> lines_;
    std::size_t bytes_ = 0;  // the report text's size
    bool encrypting_ = false;
    LineEncryptor* encryptor_ = nullptr;
};
