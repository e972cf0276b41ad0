/*
 * Turns stored orders into CSV or JSON text. Each order's lines first pass through ExportedLines,
 * which drops the sealed card sections unless withCards is set. FieldValues then takes one value
 * per configured field from those lines, and the rest of each record comes straight from the
 * Order. CSV cells go through SpreadsheetSafe and CsvCell, and JSON strings through JsonString.
 * FieldValues builds each std::regex without catching regex_error, so CheckExportFields must pass
 * on the same fields first.
 */
#include "order_export.h"

#include <ctime>
#include <regex>

#include "encrypted_section.h"

namespace {

// Measured in bytes; FieldValues skips any longer line.
constexpr std::size_t kMostFieldLine = 4096;

// The line without quote marks, indent and trailing blanks, as the decryptor compares it.
std::string Content(const std::string& line) {
    // Example: "> > abc  " gives "abc".
    std::size_t from = 0;
    while (from < line.size() && (line[from] == ' ' || line[from] == '\t' || line[from] == '>'))
        ++from;
    std::size_t to = line.size();
    while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t')) --to;
    return line.substr(from, to - from);
}

// Expects text already stripped by Content: it needs one of the three prefixes and the common
// suffix.
bool IsStartLine(const std::string& content) {
    return (content.starts_with(kStartMarkerPrefix) || content.starts_with(kSealedStartPrefix) ||
            content.starts_with(kOlderSealedStartPrefix)) &&
           content.ends_with(kStartMarkerSuffix);
}

bool IsStopLine(const std::string& content) {
    return content == kStopMarker || content == kSealedStopMarker;
}

// Gives one value per field, in field order. The first matching line supplies capture group 1 when
// the pattern has a group, or else the whole match. With no match, or when group 1 took no part in
// the match, the value is empty.
std::vector<std::string> FieldValues(const std::string& lines,
                                     const std::vector<ExportField>& fields) {
    std::vector<std::string> values;
    const std::vector<std::string> split = SplitLines(lines);
    for (const ExportField& field : fields) {
        const std::regex pattern(field.pattern, std::regex::ECMAScript);
        std::string value;
        for (const std::string& line : split) {
            // The library's matcher recurses per character: a line longer than any field's
            // (a sealed box, a pasted text) is left out rather than risk the stack.
            if (line.size() > kMostFieldLine) continue;
            std::smatch match;
            if (std::regex_search(line, match, pattern)) {
                value = match.size() > 1 ? match[1].str() : match[0].str();
                break;
            }
        }
        values.push_back(value);
    }
    return values;
}

// A cell a spreadsheet would run as a formula (=, @, or + and - before no number) gets a
// leading apostrophe: the customer wrote these texts.
std::string SpreadsheetSafe(const std::string& cell) {
    // Examples: "-12" and "-1,5" stay as they are, while "-1.2.3", "-.5", "+" and "-5e3" get the
    // apostrophe. A leading tab or CR is prefixed as well.
    if (cell.empty()) return cell;
    const char c = cell[0];
    if (c == '=' || c == '@' || c == '\t' || c == '\r') return "'" + cell;
    if (c == '+' || c == '-') {
        // A plain signed number stays a number: digits, at most one '.' or ',' between digits.
        std::size_t i = 1;
        const auto digits = [&] {
            const std::size_t from = i;
            while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
            return i > from;
        };
        bool number = digits();
        if (number && i < cell.size() && (cell[i] == '.' || cell[i] == ',')) {
            ++i;
            number = digits();
        }
        if (!number || i != cell.size()) return "'" + cell;
    }
    return cell;
}

// Quotes only when the cell holds a comma, quote, CR or LF, and doubles each quote: a"b becomes
// "a""b". Any apostrophe from SpreadsheetSafe ends up inside the quotes.
std::string CsvCell(const std::string& text) {
    const std::string cell = SpreadsheetSafe(text);
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Puts `between` only between items: {"a","b"} with "\n" gives "a\nb".
std::string Joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : between) + item;
    return text;
}

}  // namespace

// Compiles each pattern only to catch regex_error. The first bad field stops the check and is
// named in `error`.
bool CheckExportFields(const std::vector<ExportField>& fields, std::string& error) {
    for (const ExportField& field : fields) {
        try {
            std::regex(field.pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            error = "the field " + field.name + " has no usable pattern: " + e.what();
            return false;
        }
    }
    return true;
}

// Without cards, every line from a start line through its stop line is dropped, markers included,
// and a start with no stop drops the rest of the text. Lines inside a section are not checked for
// another start. Each kept line ends in LF.
std::string ExportedLines(const Order& order, bool withCards) {
    if (withCards) return order.lines;
    std::string out;
    bool inside = false;
    for (const std::string& line : SplitLines(order.lines)) {
        const std::string content = Content(line);
        if (!inside && IsStartLine(content)) {
            inside = true;
            continue;
        }
        if (inside) {
            if (IsStopLine(content)) inside = false;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// Uses the process's local time zone. The 19-character result fits the 32-byte buffer.
std::string LocalTimeText(std::int64_t seconds) {
    if (seconds == 0) return "";
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string OrdersAsCsv(const std::vector<Order>& orders, const ExportSettings& settings) {
    // The UTF-8 byte order mark, so spreadsheet programs read the file as UTF-8.
    std::string csv = "\xEF\xBB\xBF";
    // The header and each row must list columns in the same order: six fixed columns, one per
    // field, then problems and lines. Every record ends in CR LF.
    std::vector<std::string> header = {"number",    "received",     "status",
                                       "from_name", "from_address", "subject"};
    for (const ExportField& field : settings.fields) header.push_back(field.name);
    header.insert(header.end(), {"problems", "lines"});
    for (std::size_t i = 0; i < header.size(); ++i) csv += (i ? "," : "") + CsvCell(header[i]);
    csv += "\r\n";
    for (const Order& order : orders) {
        const std::string lines = ExportedLines(order, settings.withCards);
        std::vector<std::string> row = {std::to_string(order.number),
                                        LocalTimeText(order.received),
                                        OrderStatus(order),
                                        order.fromName,
                                        order.fromAddress,
                                        order.subject};
        for (std::string& value : FieldValues(lines, settings.fields)) row.push_back(value);
        // All problems share one cell, one per line, which CsvCell then quotes.
        row.push_back(Joined(order.problems, "\n"));
        row.push_back(lines);
        for (std::size_t i = 0; i < row.size(); ++i) csv += (i ? "," : "") + CsvCell(row[i]);
        csv += "\r\n";
    }
    return csv;
}

std::string OrdersAsJson(const std::vector<Order>& orders, const ExportSettings& settings) {
    // Each order is one object on its own line, indented two spaces; an empty list gives "[]\n".
    std::string json = "[";
    for (std::size_t k = 0; k < orders.size(); ++k) {
        const Order& order = orders[k];
        const std::string lines = ExportedLines(order, settings.withCards);
        json += k ? ",\n  {" : "\n  {";
        // number is written as a JSON number, while received is a string that is empty when
        // unknown.
        json += "\"number\": " + std::to_string(order.number);
        json += ", \"received\": " + JsonString(LocalTimeText(order.received));
        json += ", \"status\": " + JsonString(OrderStatus(order));
        json += ", \"from_name\": " + JsonString(order.fromName);
        json += ", \"from_address\": " + JsonString(order.fromAddress);
        json += ", \"subject\": " + JsonString(order.subject);
        json += ", \"fields\": {";
        const std::vector<std::string> values = FieldValues(lines, settings.fields);
        for (std::size_t i = 0; i < values.size(); ++i)
            json += (i ? ", " : "") + JsonString(settings.fields[i].name) + ": " +
                    JsonString(values[i]);
        json += "}, \"problems\": [";
        for (std::size_t i = 0; i < order.problems.size(); ++i)
            json += (i ? ", " : "") + JsonString(order.problems[i]);
        json += "], \"lines\": [";
        // Lines go out as an array with one string per line and no line ends.
        const std::vector<std::string> split = SplitLines(lines);
        for (std::size_t i = 0; i < split.size(); ++i)
            json += (i ? ", " : "") + JsonString(split[i]);
        json += "]}";
    }
    json += orders.empty() ? "]\n" : "\n]\n";
    return json;
}
