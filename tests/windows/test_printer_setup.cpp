// Gives a Wine prefix a printer for the Windows printing tests: Wine's PostScript driver with the
// test's own PPD, made the default printer, on the port "FILE:" (each job goes into the file the
// program names) or the one given (where Wine's spooler settings send that port's jobs).
//   usage: test-printer-setup.exe NAME PPD [PORT]
#include <windows.h>
#include <winspool.h>

#include <iostream>
#include <string>
#include <vector>

#include "program_arguments.h"
#include "utf16.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    if (args.size() != 2 && args.size() != 3) {
        std::cerr << "usage: test-printer-setup.exe NAME PPD [PORT]\n";
        return 2;
    }
    std::wstring name = Widen(args[0]), ppd = Widen(args[1]);
    // The driver's files live in the driver folder; Wine's driver reads the PPD from there.
    wchar_t folder[MAX_PATH] = L"";
    DWORD size = sizeof folder;
    std::wstring environment = L"Windows x64";
    if (!GetPrinterDriverDirectoryW(nullptr, environment.data(), 1, reinterpret_cast<BYTE*>(folder),
                                    size, &size)) {
        std::cerr << "GetPrinterDriverDirectory failed: " << GetLastError() << "\n";
        return 1;
    }
    const std::wstring ppdName = L"orderform-test.ppd";
    CreateDirectoryW((std::wstring(folder) + L"\\3").c_str(), nullptr);
    if (!CopyFileW(ppd.c_str(), (std::wstring(folder) + L"\\3\\" + ppdName).c_str(), FALSE)) {
        std::cerr << "cannot copy the PPD: " << GetLastError() << "\n";
        return 1;
    }
    ppd = ppdName;
    std::wstring driverName = L"Wine PostScript Driver", driver = L"wineps.drv",
                 port = args.size() > 2 ? Widen(args[2]) : L"FILE:", processor = L"winprint",
                 dataType = L"RAW";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driverName.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = driver.data();
    info.pDataFile = ppd.data();
    info.pConfigFile = driver.data();
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&info), APD_COPY_NEW_FILES)) {
        std::cerr << "AddPrinterDriverEx failed: " << GetLastError() << "\n";
        return 1;
    }
    PRINTER_INFO_2W printer{};
    printer.pPrinterName = name.data();
    printer.pPortName = port.data();
    printer.pDriverName = driverName.data();
    printer.pPrintProcessor = processor.data();
    printer.pDatatype = dataType.data();
    printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
    if (!added) {
        std::cerr << "AddPrinter failed: " << GetLastError() << "\n";
        return 1;
    }
    ClosePrinter(added);
    if (!SetDefaultPrinterW(name.c_str())) {
        std::cerr << "SetDefaultPrinter failed: " << GetLastError() << "\n";
        return 1;
    }
    return 0;
}
