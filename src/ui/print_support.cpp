#include "print_support.h"

#include "embedded_module.h"

OF_EMBEDDED_MODULE_BYTES(of_print_module);

const PrintSupportCalls& PrintSupport() {
    static const EmbeddedModule module{"orderform-print", "printing part", of_print_module_start,
                                       of_print_module_end};
    using Table = const PrintSupportCalls* (*)();
    // A failed opening leaves this unset, so the next print tries again.
    static const PrintSupportCalls& calls =
        *reinterpret_cast<Table>(EmbeddedModuleFunction(module, "of_print_module_calls"))();
    return calls;
}
