/*
 * Finds controls by exact name in the form model and resolves script file names against the
 * program's folder.
 */
#include "form_context.h"

#include <QDir>

#include "text_codec.h"

const tctrl* LookupControl(const FormModel& model, std::string_view name) {
    for (const auto& entry : model.controls)
        if (entry.name == name) return &entry;
    return nullptr;
}

QString ProgramRelativePath(const FormContext& context, const std::string& name) {
    const QString file = ToQt(name);
    if (QDir::isAbsolutePath(file)) return file;
    // QDir::filePath joins the name to the folder without checking that the file exists.
    return QDir(QString::fromStdString(context.programFolder)).filePath(file);
}
