// --shot on any toolkit: one PNG per page ("page-0.png" ...; "window.png" for a form without
// pages), each written by the toolkit's own picture of the window with that page shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct PageShotWindow {
    int pageCount = 0;  // 0: the window is pictured alone
    int currentPage = 0;
    // Shows page i; no page script runs for the switch (it is no page change of the customer's).
    std::function<void(int page)> showPage;
    // Writes a picture of the window as it shows now into `path`; false when it cannot.
    std::function<bool(const std::string& path)> save;
};

// Makes the folder, pictures each page (the page shown before is shown again) and returns the
// files written; `error` says what failed.
std::vector<std::string> SavePageShots(const PageShotWindow& window, const std::string& folder,
                                       std::string& error);
