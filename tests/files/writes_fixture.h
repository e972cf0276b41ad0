// A form that builds a large report and list, and saves them with ReportToFile and savetofile;
// and the seller's tool run on it as a separate process, as a customer's or seller's machine
// would run it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_process.h"

namespace writes {

namespace fs = std::filesystem;
using namespace tool_process;

inline const std::string kOldContent = "old order\r\n";

// Builds `lines` report lines (and as many list items) of 64 KiB each: "Big" fills them,
// "SaveReport" calls ReportToFile, "SaveItems" saves the list to the file named in Target.
inline std::string WritesForm(int lines) {
    const std::vector<std::string> text = {
        "control=form",
        "caption=Writes",
        "control=edit",
        "page=-1",
        "name=Target",
        "control=listbox",
        "page=-1",
        "name=Cart",
        "control=script",
        "name=Big",
        "line=Assign(v01,\"0123456789abcdef\")",
        "line=Assign(v02,\"0\")",
        "line=Label(grow)",
        "line=Append(v01,v01)",
        "line=Increment(v02,\"1\")",
        "line=GoToIf(v02,<,number,\"12\",grow)",
        "line=Assign(v03,\"0\")",
        "line=Label(add)",
        "line=ReportAddLine(v01)",
        "line=SetComponent(Cart.add,v01)",
        "line=Increment(v03,\"1\")",
        "line=GoToIf(v03,<,number,\"" + std::to_string(lines) + "\",add)",
        "control=script",
        "name=SaveReport",
        "line=ReportToFile(\"order.txt\")",
        "control=script",
        "name=SaveItems",
        "line=GetComponent(v05,Target.text)",
        "line=GetComponent(v05,Cart.savetofile)",
        "control=button",
        "page=-1",
        "name=Big",
        "event=Big",
        "control=button",
        "page=-1",
        "name=SaveReport",
        "event=SaveReport",
        "control=button",
        "page=-1",
        "name=SaveItems",
        "event=SaveItems",
    };
    std::string form;
    for (const std::string& line : text) form += line + "\r\n";
    return form;
}

// What the form writes: every line followed by CR LF, for report and list alike.
inline std::string WrittenContent(int lines) {
    std::string line = "0123456789abcdef";
    for (int i = 0; i < 12; ++i) line += line;
    std::string all;
    for (int i = 0; i < lines; ++i) all += line + "\r\n";
    return all;
}

// Names in `folder` that are neither the given files nor the tool's output logs: what a write
// left behind.
inline std::vector<std::string> Leftovers(const fs::path& folder,
                                          const std::vector<std::string>& expected) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == ".stdout" || name == ".stderr") continue;
        bool known = false;
        for (const auto& e : expected) known = known || e == name;
        if (!known) left.push_back(name);
    }
    return left;
}

}  // namespace writes
