// The Windows tool's check: the definition and its scripts. The layout is measured on the
// window's controls, which the Windows tool does not build yet.
#include "definition_check.h"
#include "form_check.h"
#include "script_check.h"

const bool kLayoutChecked = false;

std::shared_ptr<void> StartToolkit() {
    return nullptr;
}

std::vector<Finding> CheckFormText(const std::string& text) {
    NullFormBuilder builder;
    DefinitionReading reading = CheckDefinition(text, builder);
    std::vector<Finding> findings = std::move(reading.findings);
    for (auto& f : CheckScripts(reading)) findings.push_back(std::move(f));
    SortFindings(findings);
    return findings;
}
