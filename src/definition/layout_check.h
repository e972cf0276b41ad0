// The layout part of the seller's check: controls past their page's edge, controls on top of
// each other. Works on rectangles, so a window that measured its controls or a test can feed it.
#pragma once

#include <string>
#include <vector>

#include "check_finding.h"
#include "definition_check.h"
#include "form_model.h"

struct PlacedControl {
    int line = 0;  // the definition line that created it
    ControlKind kind = ControlKind::Label;
    std::string name;
    std::string caption;  // labels: the text shown
    int page = 0;         // negative: on the window itself
    int left = 0, top = 0, width = 0, height = 0;
};

struct AreaSize {
    int width = 0, height = 0;
    int left = 0, top = 0;  // a page's client area within the window's
};

// `pages[n]` is the client area of page n; `window` that of the window itself. Controls are
// given in creation order, which is also their stacking order (later ones on top); controls
// on the window itself lie above every page.
std::vector<Finding> CheckLayout(const std::vector<PlacedControl>& controls,
                                 const std::vector<AreaSize>& pages, AreaSize window);

// Right-aligned labels whose caption came before "align=right": the right edge each keeps, as
// measured (`controls` in table order).
std::vector<Finding> CheckLateRightAligns(const std::vector<LateRightAlign>& labels,
                                          const std::vector<PlacedControl>& controls);

// How a finding names a control: its kind and name, or a label's caption.
std::string DescribeControl(const PlacedControl& control);
