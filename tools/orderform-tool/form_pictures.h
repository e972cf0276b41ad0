// What a seller sees of a form without a display: where each control sits (for the layout
// check) and a picture of each page (--shot), read from the real widgets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "form_model.h"
#include "layout_check.h"

class QTabWidget;
class QWidget;

// Every control of the table with its geometry within its page or the window; `lines` are
// the definition lines the controls came from.
std::vector<PlacedControl> PlaceControls(const FormModel& model, const std::vector<int>& lines);

// The client area of each page, and of the window.
std::vector<AreaSize> PageAreas(QTabWidget* pages);
AreaSize WindowArea(QWidget* window);

// One PNG per page ("page-0.png" ...; "window.png" for a form without pages), the window as
// the customer sees it with that page shown. No page script runs for the switch. Returns the
// files written; `error` says what failed.
std::vector<std::string> SavePageShots(QWidget* window, QTabWidget* pages,
                                       const std::string& folder, std::string& error);
