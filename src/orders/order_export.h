// orders export: one row per order, for a spreadsheet (CSV) or a program (JSON).
#pragma once

#include <string>
#include <vector>

#include "order_book.h"

struct ExportField {
    std::string name;
    std::string pattern;  // ECMAScript regular expression; the first group, else the match
};

struct ExportSettings {
    std::vector<ExportField> fields;
    bool withCards = false;  // the opened section lines go out too
};

// False with the reason when a field's pattern is no regular expression.
bool CheckExportFields(const std::vector<ExportField>& fields, std::string& error);

// The order's lines as they are exported: without cards, each encrypted section (from its
// start line to its stop line, or to the end when it has none) is left out.
std::string ExportedLines(const Order& order, bool withCards);

// RFC 4180: CRLF between rows, a field quoted when it holds a comma, quote or line break. It
// starts with a UTF-8 byte-order mark, by which spreadsheets know the letters beyond ASCII.
std::string OrdersAsCsv(const std::vector<Order>& orders, const ExportSettings& settings);
std::string OrdersAsJson(const std::vector<Order>& orders, const ExportSettings& settings);

// Local time as "YYYY-MM-DD HH:MM:SS"; empty for 0.
std::string LocalTimeText(std::int64_t seconds);
