// Runs scripts with the report and encryption commands over a known pool, and makes
// reproducible seller keys, for the encrypted section's tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "command_table.h"
#include "encrypted_section.h"
#include "encryption_commands.h"
#include "entropy_pool.h"
#include "form_model.h"
#include "interpreter.h"
#include "report_buffer.h"
#include "report_commands.h"
#include "script_host.h"
#include "seller_key.h"

class QuietHost : public ScriptHost {
  public:
    bool ShowBox(BoxKind, const std::string& text) override {
        boxes.push_back(text);
        return true;
    }
    void RequestExit() override {}
    std::vector<std::string> boxes;
};

// A seller key made from a seeded generator: the same for every run of the tests.
const SellerKey& TestSellerKey(int bits, int which = 0);
// A sealed seller key made the same way.
const SellerKey& TestSealedKey(int which = 0);

inline const EntropyPool::Bytes20 kTestPool = {0x3A, 0x91, 0x07, 0xC4, 0x5E, 0x22, 0xF0,
                                               0x68, 0x1B, 0xD9, 0x84, 0x4F, 0xA6, 0x30,
                                               0xE7, 0x5C, 0x12, 0x9B, 0x6D, 0xC8};

class SectionFixture {
  public:
    SectionFixture() : pool(kTestPool), section(report, pool) {
        RegisterReportCommands(table, report);
        RegisterEncryptionCommands(table, section);
    }

    // Runs the lines as one script. Returns the text of the run-time error that ended it, or
    // an empty text. `before` may set variables first.
    std::string RunLines(const std::vector<std::string>& lines,
                         const std::function<void(Interpreter&)>& before = nullptr);

    ReportBuffer report;
    EntropyPool pool;
    EncryptedSection section;
    CommandTable table;
    FormModel model;
    QuietHost host;
};
