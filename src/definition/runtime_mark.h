// The customer's program carries one mark in its file, so the seller's tool packs a form only
// onto a program of ours. The mark is written in two halves: the tool joins them only when it
// searches, so the tool's own file does not pass for a runtime.
#pragma once

#include <string>
#include <string_view>

#define OF_RUNTIME_MARK_HEAD "orderform customer program;"
#define OF_RUNTIME_MARK_TAIL " reads its form from its own end"

// Written once, at namespace scope, in the main file of every customer's program (external, so
// the linker keeps it though nothing reads it).
#define OF_DEFINE_RUNTIME_MARK()                 \
    extern const char kOrderformRuntimeMark[]; \
    const char kOrderformRuntimeMark[] = OF_RUNTIME_MARK_HEAD OF_RUNTIME_MARK_TAIL

// Whether `program` (a whole file) carries the mark.
inline bool CarriesRuntimeMark(std::string_view program) {
    const std::string mark = std::string(OF_RUNTIME_MARK_HEAD) + OF_RUNTIME_MARK_TAIL;
    return program.find(mark) != std::string_view::npos;
}
