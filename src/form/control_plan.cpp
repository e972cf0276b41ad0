#include "control_plan.h"

#include "control_rules.h"
#include "control_settings.h"
#include "parser.h"

namespace {

// A control that only remembers what the plan needs, set by the same rules as a real one.
class PlanningPeer : public ControlPeer {
  public:
    explicit PlanningPeer(PlannedControl& plan) : plan_(plan) {}
    ControlBounds Bounds() const override { return plan_.bounds; }
    void SetBounds(const ControlBounds& bounds) override { plan_.bounds = bounds; }
    void AddItem(const std::string&) override { ++plan_.items; }
    void SetColumns(int columns) override { plan_.columns = columns < 1 ? 1 : columns; }

  private:
    PlannedControl& plan_;
};

class PlanningBuilder : public FormBuilder {
  public:
    explicit PlanningBuilder(std::vector<PlannedControl>& plan) : plan_(plan) {}
    void SetWindowWidth(int) override {}
    void SetWindowHeight(int) override {}
    void SetWindowCaption(const std::string&) override {}
    void SetTabWidth(int) override {}
    void AddPage(const std::string&) override {}
    void* CreateControl(ControlKind kind, int, int) override {
        PlannedControl planned;
        planned.kind = kind;
        planned.bounds = DefaultBounds(kind);
        plan_.push_back(planned);
        // The reader only hands this back to SetControl, which acts on the control made last.
        return &plan_;
    }
    void SetControl(void*, ControlKind kind, ControlKey key, const ControlValue& value) override {
        if (plan_.empty()) return;
        PlanningPeer peer(plan_.back());
        ApplyControlSetting(peer, kind, key, value);
    }

  private:
    std::vector<PlannedControl>& plan_;
};

}  // namespace

std::vector<PlannedControl> PlanControls(const std::string& text) {
    std::vector<PlannedControl> plan;
    PlanningBuilder builder(plan);
    FormModel scratch;
    try {
        ParseDefinition(text, scratch, builder);
    } catch (const DefinitionError&) {
        // The controls made before the refusal keep their plan.
    }
    return plan;
}
