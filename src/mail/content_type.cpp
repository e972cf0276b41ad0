// Content types from the shared MIME database (Linux).
#include "content_type.h"

#include <QMimeDatabase>
#include <filesystem>

std::string GetContentType(const std::string& fileName) {
    const std::string extension = std::filesystem::path(fileName).extension().string();
    const std::string fallback = "application/octet-stream";
    if (extension.size() < 2) return fallback;
    // By extension only: the file's content is never looked at.
    const QList<QMimeType> types =
        QMimeDatabase().mimeTypesForFileName(QString::fromLocal8Bit("name" + extension));
    if (types.isEmpty() || !types.first().isValid()) return fallback;
    const std::string name = types.first().name().toStdString();
    return name.empty() ? fallback : name;
}
