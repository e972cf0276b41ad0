// The table of component access both desktop layers share, on the Win32 window.
#include <gtest/gtest.h>

#include "component_table.h"
#include "window_fixture.h"

using namespace component_cases;

TEST(ComponentTable, Reads) {
    WindowUnderTest t(kControls);
    RunReads(*t.form);
}

TEST(ComponentTable, Writes) {
    WindowUnderTest t(kControls);
    RunWrites(*t.form);
}

TEST(ComponentTable, Conversions) {
    WindowUnderTest t(kControls);
    RunConversions(*t.form);
}

TEST(ComponentTable, WritesRaiseTheEventsTheToolkitWould) {
    WindowUnderTest t(kEventForm);
    RunEventWrites(*t.form);
}
