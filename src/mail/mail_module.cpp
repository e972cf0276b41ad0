// The mail module: the Qt socket, with Qt Network behind it, opened when the first mail
// socket is made (see mail_module_loader.cpp).
#include "mail_base.h"

extern "C" __attribute__((visibility("default"))) MailSocket* of_mail_module_new_socket() {
    return new QtMailSocket();
}
