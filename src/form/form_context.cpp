/*
 * Finds control entries by exact name, taking the first match in table order, and resolves script
 * file names against the program's folder.
 */
#include "form_context.h"

#include "utf8_path.h"

const tctrl* LookupControl(const FormModel& model, std::string_view name) {
    for (const auto& entry : model.controls)
        if (entry.name == name) return &entry;
    return nullptr;
}

std::string ProgramRelativePath(const FormContext& context, const std::string& name) {
    const std::filesystem::path file = Utf8Path(name);
    if (file.is_absolute()) return name;
    // Joined as text: the name keeps its own spelling ("./", "..") after the folder.
    std::string folder = context.programFolder.empty() ? "." : context.programFolder;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + name;
}
