#include "command_help.h"

#include <map>

namespace {

const std::map<std::string, std::string>& HelpTexts() {
    static const std::map<std::string, std::string> texts = {
        {"check",
         "usage: orderform-tool check FORM [--strict]\n"
         "Reports every problem of a form (a definition file or a packed program) as\n"
         "FILE:LINE: error: ... or FILE:LINE: warning: ..., then a summary line.\n"
         "Exit status 1 when there is an error, else 0.\n"
         "\n"
         "  FORM       the definition text, or a program packed with `orderform-tool pack`\n"
         "  --strict   warnings count as errors for the exit status\n"
         "\n"
         "example:\n"
         "  orderform-tool check shop.form\n"},
        {"pack",
         "usage: orderform-tool pack DEFINITION [-o OUTPUT] [--portable | --windows] "
         "[--runtime PATH]\n"
         "                           [--sign CERT KEY [--pass-file FILE] [--timestamp URL]] "
         "[--force]\n"
         "Appends the form to a copy of the customer's program. A form that `check` finds\n"
         "errors in, or an empty one, is not packed.\n"
         "\n"
         "  DEFINITION      the form's definition text\n"
         "  -o, --output F  the packed program to write (default: DEFINITION without extension,\n"
         "                  with .exe for Windows)\n"
         "  --portable      copy the runtime that carries Qt and the libraries it loads, so the\n"
         "                  file starts on desktops without them (orderform-portable beside this "
         "tool)\n"
         "  --windows       the program for Windows customers: orderform.exe beside this tool,\n"
         "                  else in build-windows/ beside its build folder (the Windows tool\n"
         "                  packs it without being asked)\n"
         "  --runtime PATH  the customer's program to copy (default: orderform beside this tool)\n"
         "  --sign CERT KEY sign the packed Windows program (Authenticode, SHA-256) with\n"
         "                  osslsigncode: CERT the code-signing certificate (PEM; a file with the\n"
         "                  certificate followed by its intermediate certificates is taken too),\n"
         "                  KEY its private key (PEM). The output is written only once signed\n"
         "  --pass-file F   the password of a KEY stored under one, read from the file F (never\n"
         "                  given on the command line)\n"
         "  --timestamp URL a time-stamping server (RFC 3161) to date the signature (without it\n"
         "                  no time stamp, and signing needs no network)\n"
         "  --force         pack even when the form has errors\n"
         "\n"
         "example:\n"
         "  orderform-tool pack shop.form -o northwind-order --portable\n"
         "  orderform-tool pack shop.form --windows -o northwind-order.exe --sign seller.crt "
         "seller.key\n"},
        {"unpack",
         "usage: orderform-tool unpack FILE\n"
         "Prints the definition a packed program carries, byte for byte.\n"
         "\n"
         "  FILE   a program packed with `orderform-tool pack`\n"
         "\n"
         "example:\n"
         "  orderform-tool unpack northwind-order > shop.form\n"},
        {"run",
         "usage: orderform-tool run FORM [OPTION]...\n"
         "Plays a form headless on the real controls (on Windows: the Win32 window, built but\n"
         "never shown): loads it, runs its start script, then the actions in the order given,\n"
         "and prints every box and output as one line. Answers are taken before the form\n"
         "loads and used in order wherever a dialog opens.\n"
         "\n"
         "actions, in order:\n"
         "  --set NAME.PROPERTY=VALUE  type into a control or pick an item, as the customer\n"
         "  --click NAME               press a button or a check box\n"
         "  --page N                   show page N (from 0); the page script runs\n"
         "  --close                    close the window; the exit script runs\n"
         "answers, used in order:\n"
         "  --answer ok|cancel         the next OK/Cancel box (OK once they run out)\n"
         "  --save-as PATH             the next save dialog (cancelled once they run out)\n"
         "  --print-to FILE.pdf        the next print dialog prints to this PDF file (on\n"
         "                             Windows: \"Microsoft Print to PDF\", else the default\n"
         "                             printer into FILE)\n"
         "  --email send|cancel        the next e-mail order dialog\n"
         "  --email-from \"ADDRESS|NAME\"  the customer's address and name in that dialog\n"
         "  --smtp-server HOST         the server box of that dialog\n"
         "  --smtp-port N              the port the dialog sends to\n"
         "output:\n"
         "  --report                   print the report at the end\n"
         "  --dump                     print every control: kind, name, page, geometry, value\n"
         "  --shot DIR                 write DIR/page-N.png of each page as the run left it; the\n"
         "                             page scripts do not run for the pictures, so a page\n"
         "                             shows what its script wrote only if --page went there\n"
         "  --fail-on-error            exit 1 when a script fault raised a box (an error, an\n"
         "                             unknown command, a missing script, the loop guard) or\n"
         "                             an answer was unused\n"
         "Exit status 1 when the form could not be read to its end, an action names\n"
         "something the form does not have or comes after the window closed (--close, or\n"
         "the form's Exit), or --set types into a read-only control.\n"
         "\n"
         "example:\n"
         "  orderform-tool run shop.form --answer ok --set Qty.value=2 --click Add \\\n"
         "      --page 2 --report --shot pictures --fail-on-error\n"},
        {"help",
         "usage: orderform-tool help [COMMAND]\n"
         "Lists the commands, or shows one command's options.\n"
         "\n"
         "  COMMAND   the command to explain (`orderform-tool COMMAND --help` does the same)\n"
         "\n"
         "example:\n"
         "  orderform-tool help run\n"},
        {"keygen",
         "usage: orderform-tool keygen [--bits 512|768|1024|1536] [--out FILE] [--force]\n"
         "Makes a seller key and prints its public value, the argument of\n"
         "ReportEncryptStart in the form. The key is a sealed one unless --bits asks for a\n"
         "legacy key of that group size; sealed sections are stronger and show changed lines.\n"
         "\n"
         "  --bits N     a legacy key of that group size: 512, 768, 1024 or 1536\n"
         "  --out FILE   where the private key goes (default: seller-ID.key; only its owner\n"
         "               can read it)\n"
         "  --force      replace an existing key file\n"
         "\n"
         "example:\n"
         "  orderform-tool keygen --out seller.key\n"},
        {"decrypt",
         "usage: orderform-tool decrypt --key FILE [--key FILE]... [REPORT]\n"
         "Prints a report with each encrypted section's lines opened, between its start and\n"
         "stop lines. Sections in quoted or indented replies are found too. A saved mail (a\n"
         "message or an mbox, any transfer encoding and character set) is read as mail.\n"
         "\n"
         "  --key FILE   a seller key made by keygen; give every key whose orders the report\n"
         "               may hold\n"
         "  REPORT       the order (a text, a saved message, an mbox); none or - reads\n"
         "               standard input\n"
         "\n"
         "example:\n"
         "  orderform-tool decrypt --key seller.key order.txt\n"},
        {"orders",
         "usage: orderform-tool orders fetch|list|show|done|undo|export [--db FILE] ...\n"
         "The order book: order mail read from the mailbox, opened, kept and exported.\n"
         "\n"
         "  fetch --key FILE... [--cacert FILE] SOURCE...\n"
         "             read new orders from .eml files, mbox files, Maildir folders or\n"
         "             imaps://USER@HOST/MAILBOX (password from ORDERFORM_IMAP_PASSWORD or a\n"
         "             prompt; the mailbox is only read, never changed)\n"
         "  list [--status new|done|problem]   newest first\n"
         "  show N                             the whole order, card lines included\n"
         "  done N...   undo N...              mark orders done, or new again\n"
         "  export --csv FILE|--json FILE [--field NAME=REGEX]... [--with-cards]\n"
         "             one row per order; card lines only with --with-cards\n"
         "  --db FILE  the book (default: ~/.local/share/orderform/orders.sqlite)\n"
         "\n"
         "example:\n"
         "  orderform-tool orders fetch --key seller.key ~/Maildir\n"
         "  orderform-tool orders export --csv week.csv --field Total='Total: (.*)'\n"},
        {"mail",
         "usage: orderform-tool mail --server HOST --from \"ADDRESS|NAME\" --to \"ADDRESS|NAME\" "
         "[OPTION]... [BODY_FILE]\n"
         "Sends one message with the program's own SMTP client, as the order dialog does:\n"
         "encrypted (STARTTLS) whenever the server offers it.\n"
         "\n"
         "  --server HOST      the mail server: a name or address, with :PORT if need be\n"
         "                     (IPv6 in brackets: [2001:db8::25]:587)\n"
         "  --port N           its port when HOST names none (default 25)\n"
         "  --from \"A|NAME\"    the sender's address and name\n"
         "  --to \"A|NAME\"      a recipient\n"
         "  --cc X, --bcc X    further recipients (repeatable)\n"
         "  --subject TEXT     the subject line\n"
         "  --attach FILE      attach a file (repeatable)\n"
         "  --uuencode         attachments as uuencode instead of MIME\n"
         "  --iso-8859-1       the body's character set\n"
         "  --timeout SECONDS  how long to wait for the server\n"
         "  BODY_FILE          the message body; none or - reads standard input\n"
         "\n"
         "example:\n"
         "  orderform-tool mail --server mail.example.org --from \"ann@example.org|Ann\" \\\n"
         "      --to \"orders@example.org|Orders\" --subject Test body.txt\n"},
    };
    return texts;
}

}  // namespace

std::string CommandHelp(const std::string& command) {
    const auto found = HelpTexts().find(command);
    return found == HelpTexts().end() ? std::string() : found->second;
}

std::string CommandUsage(const std::string& command) {
    const std::string help = CommandHelp(command);
    return help.substr(0, help.find('\n') + 1);
}

std::string CommandSummary(const std::string& command) {
    static const std::map<std::string, std::string> summaries = {
        {"check", "report every problem of a form, with its line"},
        {"pack", "append a form to a copy of the customer's program"},
        {"unpack", "print the form a packed program carries"},
        {"run", "play a form headless: set, click, answer dialogs, see pages"},
        {"help", "list the commands, or show one command's options"},
        {"keygen", "make a seller key for encrypted orders"},
        {"decrypt", "print an order with its encrypted sections read"},
        {"mail", "send one message as the order dialog does"},
        {"orders", "fetch order mail into the order book, list, show, mark, export"},
    };
    const auto found = summaries.find(command);
    return found == summaries.end() ? std::string() : found->second;
}
