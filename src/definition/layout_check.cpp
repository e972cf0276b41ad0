/*
 * Turns measured control rectangles into warnings. CheckLayout first tests each control against
 * the client area of its page or of the window. It then compares every pair in creation order to
 * find controls hidden under later ones, or labels cut short by a control to their right.
 * CheckLateRightAligns compares the right edge a late right-aligned label really has with the left
 * plus width its record wrote. Both read only their arguments and return findings that carry the
 * definition line to name.
 */
#include "layout_check.h"

#include <algorithm>

#include "definition_check.h"

// A name wins over everything; an unnamed label is known by its caption, and any other unnamed
// control by its kind word alone, e.g. edit 'total' or label "Sum:".
std::string DescribeControl(const PlacedControl& c) {
    std::string text = ControlKindWord(c.kind);
    if (!c.name.empty()) return text + " '" + c.name + "'";
    if (c.kind == ControlKind::Label) return text + " \"" + c.caption + "\"";
    return text;
}

namespace {

// An overlap of at most this many pixels along either axis counts as touching, not covering.
constexpr int kSlack = 2;  // pixels

std::string AreaName(int page) {
    return page < 0 ? "the window" : "page " + std::to_string(page);
}

// A control of zero or negative width or height shows nothing, so both checks skip it.
bool Empty(const PlacedControl& c) {
    return c.width <= 0 || c.height <= 0;
}

// The overlap of two rectangles, in pixels along each axis (0 or less: none).
int OverlapX(const PlacedControl& a, const PlacedControl& b) {
    // Example: a at left 0 width 100 and b at left 90 width 50 give min(100, 140) - max(0, 90) =
    // 10 pixels.
    return std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
}
int OverlapY(const PlacedControl& a, const PlacedControl& b) {
    return std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
}

}  // namespace

std::vector<Finding> CheckLayout(const std::vector<PlacedControl>& controls,
                                 const std::vector<AreaSize>& pages, AreaSize window) {
    std::vector<Finding> findings;
    for (const auto& c : controls) {
        if (Empty(c)) continue;
        AreaSize area = window;
        if (c.page >= 0) {
            // A page number past the areas given has no area to test against, so the control is
            // passed over.
            if (static_cast<std::size_t>(c.page) >= pages.size()) continue;
            area = pages[static_cast<std::size_t>(c.page)];
        }
        std::string where;
        // The tests form an if-else chain, so a control gets at most one fit finding: the right
        // edge first, then the bottom, then a negative start.
        if (c.left + c.width > area.width)
            where = "its right edge at " + std::to_string(c.left + c.width) +
                    " is past the right edge at " + std::to_string(area.width);
        else if (c.top + c.height > area.height)
            where = "its bottom edge at " + std::to_string(c.top + c.height) +
                    " is past the bottom edge at " + std::to_string(area.height);
        else if (c.left < 0 || c.top < 0)
            where = "it starts left of or above the client area";
        if (!where.empty())
            findings.push_back({c.line, Severity::Warning,
                                DescribeControl(c) + " does not fit on " + AreaName(c.page) + ": " +
                                    where + "; the customer sees it cut off"});
    }
    // Where a control lies in the window's client area.
    auto inWindow = [&pages](PlacedControl c) {
        // Page controls are placed relative to their page; adding the page's offset puts them in
        // the window's coordinates, so they can be compared with the window's own controls.
        if (c.page >= 0 && static_cast<std::size_t>(c.page) < pages.size()) {
            c.left += pages[static_cast<std::size_t>(c.page)].left;
            c.top += pages[static_cast<std::size_t>(c.page)].top;
        }
        return c;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // j comes later in creation order, so controls[j] starts out as the upper one.
            PlacedControl under = controls[i], over = controls[j];
            if (Empty(under) || Empty(over)) continue;
            // Exactly one of the two lies on the window. The window control is always the upper
            // one, and only the page control needs moving into window coordinates.
            if ((over.page < 0) != (under.page < 0)) {
                // The window's own controls cover whatever page lies below them.
                if (under.page < 0) std::swap(under, over);
                under = inWindow(under);
            } else if (over.page >= 0 && over.page != under.page) {
                continue;
            }
            // Frames that touch or share a pixel or two hide nothing a customer would miss.
            if (OverlapX(under, over) <= kSlack || OverlapY(under, over) <= kSlack) continue;
            // When both are labels, the lower one is taken as the label and the upper one as the
            // other control.
            const PlacedControl* label = under.kind == ControlKind::Label  ? &under
                                         : over.kind == ControlKind::Label ? &over
                                                                           : nullptr;
            const PlacedControl& other = label == &under ? over : under;
            // A label whose text runs into the control to its right: only part of it shows.
            if (label && other.left > label->left) {
                findings.push_back({label->line, Severity::Warning,
                                    DescribeControl(*label) + " is cut off by " +
                                        DescribeControl(other) + " (line " +
                                        std::to_string(other.line) + "): its text needs " +
                                        std::to_string(label->width) + " pixels, " +
                                        std::to_string(other.left - label->left) + " are free"});
                continue;
            }
            // Reported on the upper control's line, since that one is drawn over the other.
            findings.push_back({over.line, Severity::Warning,
                                DescribeControl(over) + " covers " + DescribeControl(under) +
                                    " (line " + std::to_string(under.line) + ")"});
        }
    }
    return findings;
}

std::vector<Finding> CheckLateRightAligns(const std::vector<LateRightAlign>& labels,
                                          const std::vector<PlacedControl>& controls) {
    std::vector<Finding> findings;
    for (const auto& late : labels) {
        // An index past the measured controls has no rectangle and gives no finding.
        if (late.control >= controls.size()) continue;
        const PlacedControl& c = controls[late.control];
        const int edge = c.left + c.width;
        // When left and width were written and end where the measured edge is, the late align
        // changed nothing visible. Example: left 10 width 80 writes 90; a measured width of 100
        // puts the edge at 110, which warns.
        if (late.writtenRight && *late.writtenRight == edge) continue;
        findings.push_back(
            {late.alignLine, Severity::Warning,
             "align=right comes after the text was set (line " + std::to_string(late.captionLine) +
                 "): " + DescribeControl(c) + " keeps the right edge that text gave it, at " +
                 std::to_string(edge) +
                 (late.writtenRight
                      ? ", not at left+width (" + std::to_string(*late.writtenRight) + ")"
                      : std::string()) +
                 ", and a new caption grows to the left from there; write align=right before "
                 "caption"});
    }
    return findings;
}
