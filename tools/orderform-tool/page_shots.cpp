/*
 * Saves one PNG per page through the two callbacks of a PageShotWindow. The folder is made first,
 * then each page is shown and saved in turn, and the page that was current is shown again at the
 * end. Saving stops at the first file that fails, and the paths already written are still
 * returned.
 */
#include "page_shots.h"

#include <filesystem>
#include <system_error>

#include "utf8_path.h"

std::vector<std::string> SavePageShots(const PageShotWindow& window, const std::string& folder,
                                       std::string& error) {
    std::vector<std::string> written;
    std::error_code failed;
    std::filesystem::create_directories(Utf8Path(folder), failed);
    if (failed || !std::filesystem::is_directory(Utf8Path(folder), failed)) {
        error = "cannot make the folder " + folder;
        return written;
    }
    auto save = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        if (!window.save(path)) {
            error = "cannot write " + path;
            return false;
        }
        written.push_back(path);
        return true;
    };
    if (window.pageCount == 0) {
        save("window.png");
        return written;
    }
    for (int i = 0; i < window.pageCount; ++i) {
        window.showPage(i);
        // A failed save has already set `error`, so the loop only has to stop.
        if (!save("page-" + std::to_string(i) + ".png")) break;
    }
    window.showPage(window.currentPage);
    return written;
}
