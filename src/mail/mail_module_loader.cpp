// Linux's mail sockets come from the mail module carried in the program file, opened when the
// first one is made: a customer who never sends by mail never loads Qt Network.
#include <stdexcept>

#include "embedded_module.h"
#include "mail_socket.h"

OF_EMBEDDED_MODULE_BYTES(of_mail_module);

std::unique_ptr<MailSocket> MakeMailSocket() {
    static const EmbeddedModule module{"orderform-mail", "mail part", of_mail_module_start,
                                       of_mail_module_end};
    using NewSocket = MailSocket* (*)();
    const auto make =
        reinterpret_cast<NewSocket>(EmbeddedModuleFunction(module, "of_mail_module_new_socket"));
    return std::unique_ptr<MailSocket>(make());
}
