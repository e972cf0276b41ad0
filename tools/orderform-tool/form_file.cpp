#include "form_file.h"

#include <cstring>

#include "container.h"
#include "tool_command.h"

FormFile LoadPackedForm(const std::string& path) {
    FormFile form;
    const auto read = ReadDefinition(path);
    using Status = DefinitionReadResult::Status;
    switch (read.status) {
        case Status::Ok:
            form.ok = form.packed = true;
            form.text = read.text;
            return form;
        case Status::OpenFailure:
            form.error = read.message;
            return form;
        case Status::MarkerFailure:
            form.noForm = true;
            form.error = path + " holds no order form: pack one with `orderform-tool pack`";
            return form;
        case Status::ReadFailure:
            // The marker is there but the length before it points outside the file.
            form.error = "the order form packed into " + path + " cannot be read (" + read.message +
                         "): the end of the file is damaged; pack the form again";
            return form;
    }
    return form;
}

FormFile LoadFormFile(const std::string& path) {
    FormFile form = LoadPackedForm(path);
    if (!form.noForm) return form;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        form.error = "cannot read " + path;
        return form;
    }
    // A program without a form: its bytes are no definition, and reading them as one would
    // "work" with nothing on it.
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) return form;
    form.ok = true;
    form.error.clear();
    form.text = std::move(text);
    return form;
}
