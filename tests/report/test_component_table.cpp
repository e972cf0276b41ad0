// The table of component access both desktop layers share, on the Qt window.
#include <gtest/gtest.h>

#include "component_table.h"
#include "form_fixture.h"

using namespace component_cases;

TEST(ComponentTable, Reads) {
    FormUnderTest t(kControls);
    RunReads(*t.form);
}

TEST(ComponentTable, Writes) {
    FormUnderTest t(kControls);
    RunWrites(*t.form);
}

TEST(ComponentTable, Conversions) {
    FormUnderTest t(kControls);
    RunConversions(*t.form);
}

TEST(ComponentTable, WritesRaiseTheEventsTheToolkitWould) {
    FormUnderTest t(kEventForm);
    RunEventWrites(*t.form);
}
