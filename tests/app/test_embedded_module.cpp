// The modules the program carries inside itself: opened from the program's own bytes, and a
// clear message, never a crash, when one cannot be opened.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "embedded_module.h"

OF_EMBEDDED_MODULE_BYTES(of_mail_module);
OF_EMBEDDED_MODULE_BYTES(of_print_module);

namespace {

std::string FailureOf(const EmbeddedModule& module, const char* function) {
    try {
        EmbeddedModuleFunction(module, function);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(opened)";
}

// Both in one process, as a customer who mails and prints has them: each keeps its own.
TEST(EmbeddedModule, CarriedModulesOpenAndGiveTheirFunctions) {
    const EmbeddedModule mail{"test-mail", "mail part", of_mail_module_start, of_mail_module_end};
    const EmbeddedModule print{"test-print", "printing part", of_print_module_start,
                               of_print_module_end};
    EXPECT_NE(EmbeddedModuleFunction(mail, "of_mail_module_new_socket"), nullptr);
    EXPECT_NE(EmbeddedModuleFunction(print, "of_print_module_calls"), nullptr);
    // Opened once: the second look-up finds the same function.
    EXPECT_EQ(EmbeddedModuleFunction(mail, "of_mail_module_new_socket"),
              EmbeddedModuleFunction(mail, "of_mail_module_new_socket"));
    EXPECT_EQ(FailureOf(mail, "of_no_such_function"),
              "The program's mail part could not be loaded: it has no of_no_such_function");
}

TEST(EmbeddedModule, ModuleThatCannotBeOpenedGivesTheReasonEachTime) {
    static const unsigned char garbage[] = "this is no shared library, only some text";
    const struct {
        const unsigned char* begin;
        const unsigned char* end;
        const char* reason;
    } cases[] = {
        {garbage, garbage + sizeof garbage, "/proc/self/fd/"},  // the loader's own words
        {garbage, garbage, "the program file carries no copy of it"},
    };
    for (const auto& c : cases) {
        const EmbeddedModule broken{"test-broken", "test part", c.begin, c.end};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string failure = FailureOf(broken, "anything");
            EXPECT_EQ(failure.rfind("The program's test part could not be loaded: ", 0), 0u)
                << failure;
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
    }
}

}  // namespace
