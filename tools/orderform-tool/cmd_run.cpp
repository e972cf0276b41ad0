// run: plays a form headless on the real widgets and prints what the customer would see.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "answer_queues.h"
#include "command_help.h"
#include "form_file.h"
#include "run_actions.h"
#include "run_session.h"
#include "tool_command.h"

namespace {

bool TakesValue(const std::string& flag) {
    return flag == "--set" || flag == "--click" || flag == "--page" || flag == "--answer" ||
           flag == "--save-as" || flag == "--print-to" || flag == "--email" ||
           flag == "--email-from" || flag == "--smtp-port" || flag == "--smtp-server" ||
           flag == "--shot";
}

struct Options {
    std::string form;
    std::vector<std::pair<std::string, std::string>> actions;
    bool report = false, dump = false, failOnError = false;
    std::string shotFolder;
};

int Usage(const std::string& problem) {
    std::cerr << "orderform-tool run: " << problem << "\n" << CommandUsage("run");
    return 2;
}

int Run(const std::vector<std::string>& args) {
    Options options;
    AnswerQueues answers;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--report") {
            options.report = true;
        } else if (a == "--dump") {
            options.dump = true;
        } else if (a == "--fail-on-error") {
            options.failOnError = true;
        } else if (a == "--close") {
            options.actions.emplace_back(a, "");
        } else if (TakesValue(a)) {
            if (i + 1 >= args.size()) return Usage(a + " needs a value");
            const std::string& value = args[++i];
            try {
                // Answers wait in their queues for whatever dialog asks first, wherever.
                if (a == "--shot")
                    options.shotFolder = value;
                else if (!answers.Take(a, value))
                    options.actions.emplace_back(a, value);
            } catch (const std::invalid_argument& e) {
                return Usage(e.what());
            }
        } else if (options.form.empty() && !a.empty() && a[0] != '-') {
            options.form = a;
        } else {
            return Usage("unknown argument '" + a + "'");
        }
    }
    if (options.form.empty()) return Usage("which form?");

    const FormFile file = LoadFormFile(options.form);
    if (!file.ok) {
        std::cerr << "orderform-tool run: " << file.error << "\n";
        return 1;
    }

    answers.print = [](const std::string& line) { std::cout << line << "\n" << std::flush; };
    const std::string folder =
        std::filesystem::absolute(std::filesystem::path(options.form)).parent_path().string();
    std::unique_ptr<RunSession> session;
    try {
        session = StartRunSession(answers, folder);
    } catch (const std::runtime_error& e) {
        std::cerr << "orderform-tool run: " << e.what() << "\n";
        return 1;
    }
    RunSession& form = *session;

    int status = 0;
    form.LoadDefinition(file.text);
    if (!form.Model().ready) {
        std::cerr << "orderform-tool run: the form could not be read to its end (see the error "
                     "box above); `orderform-tool check "
                  << options.form << "` names the line\n";
        status = 1;
    }
    if (!form.ExitRequested()) {
        form.Show();
        bool closed = false;
        for (const auto& [flag, value] : options.actions) {
            // Once the window is gone the customer can do nothing more.
            if (closed || form.ExitRequested()) {
                std::cerr << "orderform-tool run: " << flag << (value.empty() ? "" : " " + value)
                          << " comes after "
                          << (closed ? "--close closed the window"
                                     : "the form's Exit ended the program")
                          << ": a customer can do nothing more; leave it out or put it before\n";
                status = 1;
                break;
            }
            try {
                form.Apply(flag, value);
            } catch (const RunError& e) {
                std::cerr << "orderform-tool run: " << e.what() << "\n";
                status = 1;
                break;
            }
            closed = flag == "--close" && form.Closed();
        }
    }
    if (form.ExitRequested()) std::cout << "[Exit] the form ended the program\n";
    if (options.dump) {
        std::cout << "--- controls (" << form.Model().controls.size() << ") ---\n";
        form.Dump(std::cout);
    }
    if (!options.shotFolder.empty()) {
        std::string error;
        for (const auto& path : form.Shots(options.shotFolder, error))
            std::cout << "[Picture] " << path << "\n";
        if (!error.empty()) {
            std::cerr << "orderform-tool run: " << error << "\n";
            status = 1;
        }
    }
    if (options.report) {
        std::cout << "--- report (" << form.Report().Lines().size() << " lines) ---\n";
        for (const auto& line : form.Report().Lines()) std::cout << line << "\n";
    }
    std::cout.flush();
    for (const auto& unused : answers.Unused())
        std::cerr << "orderform-tool run: warning: no dialog asked for " << unused << "\n";
    if (options.failOnError && (answers.FaultBoxes() > 0 || !answers.Unused().empty())) status = 1;
    return status;
}

const bool kRegistered = RegisterToolCommand({"run", Run});

}  // namespace
