// The plan of where each control will stand, read ahead of the controls: what the reader's keys
// leave each control with, for the kinds whose layout needs it.
#include <gtest/gtest.h>

#include "control_plan.h"
#include "control_rules.h"

namespace {

std::string Text(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

}  // namespace

TEST(ControlPlan, EachControlEndsWhereItsKeysLeaveIt) {
    const auto plan = PlanControls(Text({
        "control=form", "page=P",
        "control=edit", "page=0", "left=10", "top=20", "width=0", "width=90",
        // A second control in the same record; its keys are its own.
        "page=-1", "height=40",
        "control=radiogroup", "page=0", "columns=0", "line=a", "line=b", "line=c",
        "control=script", "name=S", "left=500",  // a script's keys place nothing
        "control=label", "page=0", "caption=x",
    }));
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].kind, ControlKind::Edit);
    EXPECT_EQ(plan[0].bounds, (ControlBounds{10, 20, 90, DefaultBounds(ControlKind::Edit).height}));
    ControlBounds second = DefaultBounds(ControlKind::Edit);
    second.height = 40;
    EXPECT_EQ(plan[1].bounds, second);
    EXPECT_EQ(plan[2].kind, ControlKind::RadioGroup);
    EXPECT_EQ(plan[2].items, 3);
    EXPECT_EQ(plan[2].columns, 1);
    // A label's size comes from its caption in the toolkit's font: the plan keeps the default.
    EXPECT_EQ(plan[3].bounds, DefaultBounds(ControlKind::Label));
}

TEST(ControlPlan, ARefusedTextPlansTheControlsMadeBeforeTheRefusal) {
    const auto plan = PlanControls(
        Text({"control=form", "page=P", "control=button", "page=0", "left=7", "control=edit",
              "page=3", "control=edit", "page=0"}));
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].bounds.left, 7);
    EXPECT_TRUE(PlanControls("").empty());
}
