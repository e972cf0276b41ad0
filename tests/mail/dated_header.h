// Every message carries a Date and a Message-ID line whose values change from send to send:
// this checks their form and takes them out, leaving the lines a test can compare exactly.
#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

inline std::vector<std::string> WithoutDateAndMessageId(const std::vector<std::string>& lines,
                                                        const std::string& idDomain) {
    static const std::regex date(
        R"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} )"
        R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4})");
    const std::regex id("Message-ID: <[0-9a-f]{32}@" + idDomain + ">");
    std::vector<std::string> rest;
    int dates = 0, ids = 0;
    for (const std::string& line : lines) {
        if (line.rfind("Date:", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, date)) << line;
            ++dates;
        } else if (line.rfind("Message-ID:", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, id)) << line;
            ++ids;
        } else {
            rest.push_back(line);
        }
    }
    EXPECT_EQ(dates, 1);
    EXPECT_EQ(ids, 1);
    return rest;
}
