// The shared table's runs, as GoogleTest cases over any layer's form: FormT is built from
// definition text by MakeForm(text) (shown on screen) and reaches its commands by Commands().
#pragma once

#include <gtest/gtest.h>

#include "component_cases.h"

namespace component_cases {

template <typename FormT>
void RunReads(FormT& form) {
    for (const Read& c : kReads)
        EXPECT_EQ(ReadBack(form, c.ref, c.v01), c.expected) << c.ref << " with v01=" << c.v01;
}

template <typename FormT>
void RunWrites(FormT& form) {
    Probe<FormT> p(form, kWrites);
    p.in.SetVariable(3, "one\r\ntwo");
    p.Run();
    for (const Read& c : kAfterWrites)
        EXPECT_EQ(ReadBack(form, c.ref, c.v01), c.expected) << c.ref << " after the writes";
}

template <typename FormT>
void RunConversions(FormT& form) {
    for (const Write& c : kConversions) {
        Probe<FormT>(form, {c.line}).Run();
        EXPECT_EQ(ReadBack(form, c.ref, ""), c.expected) << c.line;
    }
}

template <typename FormT>
void RunEventWrites(FormT& form) {
    form.Scripts().RunScript("Go");
    EXPECT_EQ(form.Scripts().Variable(1), kEventOrder);
}

}  // namespace component_cases
