// orderform-tool pack and unpack, run as separate processes on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container.h"
#include "tool_fixture.h"

namespace {

using PackTest = ToolTest;

// Each definition is packed, its bytes are checked against runtime plus text plus trailer, and it
// is then read back twice. One read goes through the tool's unpack in a separate process and the
// other through ReadDefinition in this process, so both readers must agree with the writer.
TEST_F(PackTest, PackThenUnpackGivesTheDefinitionBackByteForByte) {
    std::string everyByte;
    // All 256 byte values, NUL and high bytes included, must survive unchanged. The "\r\n\n\r"
    // between the two copies checks that line endings are kept exactly as written.
    for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
    const fs::path binary = dir_ / "bytes.def";
    WriteFile(binary, everyByte + "\r\n\n\r" + everyByte, fs::perms(0644));
    // For a zero-length definition the packed file is just the runtime followed by
    // DefinitionTrailer(0), and unpack must still succeed and print nothing.
    const fs::path empty = dir_ / "empty.def";
    WriteFile(empty, "", fs::perms(0644));

    for (const fs::path& def : {Fixture("quantity_total.def"), Fixture("quantity_total_lf.def"),
                                Fixture("every_kind.def"), binary, empty}) {
        SCOPED_TRACE(def.filename().string());
        const std::string definition = ReadFile(def);
        // The same output path is reused for every definition, so each pack has to replace the
        // file left by the one before.
        const fs::path packed = dir_ / "packed";
        // Forced: these texts are about the container, not forms a check would pass.
        const ToolRun pack = Run({"pack", def.string(), "-o", packed.string(), "--runtime",
                                  runtime_.string(), "--force"});
        ASSERT_EQ(pack.status, 0) << pack.err;

        // The copy is the runtime, then the text, then length and marker.
        const std::string bytes = ReadFile(packed);
        // For the binary file this means 256 + 4 + 256 = 516 bytes of text between the runtime and
        // the trailer, with 516 as the recorded length.
        EXPECT_EQ(bytes, kRuntime + definition +
                             DefinitionTrailer(static_cast<std::uint32_t>(definition.size())));

        const ToolRun unpack = Run({"unpack", packed.string()});
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        // Unpack prints the text unchanged on stdout, so the empty definition gives an empty out
        // with status 0.
        EXPECT_EQ(unpack.out, definition);
        EXPECT_EQ(ReadDefinition(packed.string()).text, definition);
    }
}

// The packed program must keep the runtime's run bits, since without them the seller's output
// could not be started as a program.
TEST_F(PackTest, KeepsTheRunBitSoThePackedProgramStarts) {
    ASSERT_EQ(Run({"pack", Fixture("quantity_total.def").string(), "-o", "shop", "--runtime",
                   runtime_.string()})
                  .status,
              0);
    // The runtime was written with 0755 in SetUp, so the packed copy must carry exactly those
    // bits.
    EXPECT_EQ(fs::status(dir_ / "shop").permissions(), fs::perms(0755));
    // The packed file itself is run as the program. Because the runtime is a shell script ending
    // in "exit 0", the shell stops there and never reaches the appended text and trailer.
    const ToolRun started = Run({}, dir_, (dir_ / "shop").string());
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.out, "runtime started\n");

    // A runtime without the run bit gives a copy without it.
    fs::permissions(runtime_, fs::perms(0640));
    ASSERT_EQ(Run({"pack", Fixture("quantity_total.def").string(), "-o", "plain", "--runtime",
                   runtime_.string()})
                  .status,
              0);
    // The runtime's 0640 comes out as 0640, so the output's mode follows the runtime's rather than
    // a fixed value.
    EXPECT_EQ(fs::status(dir_ / "plain").permissions(), fs::perms(0640));
}

TEST_F(PackTest, OutputDefaultsToTheDefinitionNameInTheWorkingFolder) {
    fs::copy_file(Fixture("every_kind.def"), dir_ / "every_kind.def");
    // Without -o the output is named after the definition without its extension, "every_kind", in
    // the working folder. The relative "--runtime orderform" resolves inside dir_, where SetUp
    // wrote the runtime.
    const ToolRun pack = Run({"pack", "every_kind.def", "--runtime", "orderform", "--force"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(Run({"unpack", "every_kind"}).out, ReadFile(Fixture("every_kind.def")));
}

TEST_F(PackTest, FindsTheRuntimeBesideTheTool) {
    const fs::path bin = dir_ / "bin";
    fs::create_directory(bin);
    // Without --runtime the tool must find orderform in its own folder. Copying the tool into bin/
    // makes that folder differ from the working folder, so a match shows the lookup is made beside
    // the tool.
    fs::copy_file(OF_BINARY_DIR "/orderform-tool", bin / "orderform-tool");
    fs::copy_file(runtime_, bin / "orderform");
    const ToolRun pack = Run({"pack", Fixture("quantity_total.def").string(), "-o", "shop"}, dir_,
                             (bin / "orderform-tool").string());
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Only a prefix as long as kRuntime is compared, because the rest of the file is the
    // definition and its trailer.
    EXPECT_EQ(ReadFile(dir_ / "shop").substr(0, std::string(kRuntime).size()), kRuntime);
}

TEST_F(PackTest, TheBuiltProgramIsARuntime) {
    const ToolRun pack = Run({"pack", Fixture("quantity_total.def").string(), "-o", "shop",
                              "--runtime", OF_BINARY_DIR "/orderform"});
    // The built runtime is accepted, unlike /bin/sh or the tool itself in the refusal cases below.
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(Run({"unpack", "shop"}).out, ReadFile(Fixture("quantity_total.def")));
}

TEST_F(PackTest, ReplacesAnOlderOutputCompletely) {
    // The old file is 100000 bytes, far longer than the packed result. So unpack giving back
    // exactly the definition shows that none of the old bytes remain after the trailer.
    WriteFile(dir_ / "shop", std::string(100000, 'x'), fs::perms(0644));
    ASSERT_EQ(Run({"pack", Fixture("quantity_total.def").string(), "-o", "shop", "--runtime",
                   runtime_.string()})
                  .status,
              0);
    EXPECT_EQ(Run({"unpack", "shop"}).out, ReadFile(Fixture("quantity_total.def")));
}

TEST_F(PackTest, RefusesBadInputAndLeavesNoFileBehind) {
    fs::create_directory(dir_ / "folder");
    // shop holds a definition's text. It is used below to check that pack never writes over its
    // own input, even when the output name comes from it.
    fs::copy_file(Fixture("quantity_total.def"), dir_ / "shop");
    const fs::path packed = dir_ / "packed";
    // This real packed program serves both as a runtime and as an input, and each use must be
    // refused.
    ASSERT_EQ(Run({"pack", Fixture("quantity_total.def").string(), "-o", packed.string(),
                   "--runtime", runtime_.string()})
                  .status,
              0);
    // This snapshot is taken after the setup files exist; every refused case must leave exactly
    // this set of names.
    const auto before = Files();
    const std::string def = Fixture("quantity_total.def").string();

    struct Case {
        std::vector<std::string> args;
        std::string message;  // part of what the tool prints on stderr
    };
    // Each case names a substring expected on stderr; only the unforced packed-input case spells
    // out its whole hint.
    const Case cases[] = {
        {{"pack", "missing.def", "--runtime", runtime_.string()}, "missing.def"},
        {{"pack", "folder", "--runtime", runtime_.string()}, "folder"},
        {{"pack", def, "-o", "out", "--runtime", "no-runtime"}, "--runtime"},
        {{"pack", def, "-o", "out", "--runtime", "folder"}, "folder"},
        // A packed program already carries a form; stacking a second would hide it.
        {{"pack", def, "-o", "out", "--runtime", packed.string()}, "already carries"},
        // Nor is a packed program a form's text, forced or not.
        {{"pack", packed.string(), "-o", "out", "--runtime", runtime_.string()},
         "packed is already a packed order form program, not a form's text; `orderform-tool "
         "unpack " +
             packed.string() + "` prints the form it carries"},
        {{"pack", packed.string(), "-o", "out", "--runtime", runtime_.string(), "--force"},
         "already a packed order form program"},
        // Only the customer's program takes a form.
        {{"pack", def, "-o", "out", "--runtime", "/bin/sh"},
         "/bin/sh is not the customer's order-form program"},
        {{"pack", def, "-o", "out", "--runtime", OF_BINARY_DIR "/orderform-tool"},
         "orderform-tool is not the customer's order-form program"},
        {{"pack", def, "-o", "no-such-folder/out", "--runtime", runtime_.string()},
         "no-such-folder/out"},
        {{"pack", def, "-o", "folder", "--runtime", runtime_.string()}, "folder"},
        // Neither the seller's text nor the runtime is ever written over.
        {{"pack", "shop", "--runtime", runtime_.string()}, "name another output"},
        {{"pack", "./shop", "-o", dir_.string() + "/shop", "--runtime", runtime_.string()},
         "name another output"},
        {{"pack", def, "-o", runtime_.string(), "--runtime", runtime_.string()},
         "name another output"},
        {{"pack"}, "usage"},
        {{"pack", def, "-o"}, "usage"},
        {{"pack", def, "extra", "--runtime", runtime_.string()}, "usage"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_NE(run.status, 0);
        // A status below 128 separates a deliberate error exit from a crash, which is what the
        // assertion message reports.
        EXPECT_LT(run.status, 128) << "the tool crashed";
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // Files() is checked after every case, so a stray output is caught at the case that made
        // it.
        EXPECT_EQ(Files(), before);
    }
    // Files() compares names only, so the contents of shop and the runtime are checked separately
    // here.
    EXPECT_EQ(ReadFile(dir_ / "shop"), ReadFile(Fixture("quantity_total.def")));
    EXPECT_EQ(ReadFile(runtime_), kRuntime);
}

TEST_F(PackTest, UnpackShowsTheContainerFailure) {
    // The runtime itself carries no definition: no trailer.
    ToolRun run = Run({"unpack", runtime_.string()});
    EXPECT_NE(run.status, 0);
    // The whole message is compared, so its wording and its trailing newline are both part of what
    // is tested.
    EXPECT_EQ(run.err, "orderform-tool unpack: " + runtime_.string() +
                           " holds no order form: pack one with `orderform-tool pack`\n");
    EXPECT_EQ(run.out, "");

    const fs::path missing = dir_ / "missing";
    run = Run({"unpack", missing.string()});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "orderform-tool unpack: Unable to open " + missing.string() + "\n");

    // The text "abc" is 3 bytes but the trailer claims 4, more than lies before it. That gives the
    // read-error message rather than the no-form one.
    WriteFile(dir_ / "short", "abc" + DefinitionTrailer(4), fs::perms(0644));
    run = Run({"unpack", "short"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err,
              "orderform-tool unpack: the order form packed into short cannot be read (Stream "
              "read error): the end of the file is damaged; pack the form again\n");
    EXPECT_EQ(run.out, "");

    run = Run({"unpack"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("usage"), std::string::npos);
}

}  // namespace

// Each command is given a folder where it reads a file and must exit with exactly 1 and name the
// folder. The first decrypt case passes the folder as the key; the second gives a real key, so the
// folder is the input.
TEST_F(PackTest, EveryCommandRefusesAFolderWhereItReadsAFile) {
    fs::create_directory(dir_ / "folder");
    const std::string key = std::string(OF_SOURCE_DIR) + "/examples/keys/demo-seller.key";
    const std::vector<std::string> cases[] = {
        {"run", "folder"},
        {"decrypt", "--key", "folder"},
        {"decrypt", "--key", key, "folder"},
        {"mail", "--server", "127.0.0.1", "--from", "a@b.example|A", "--to", "c@d.example|C",
         "folder"},
    };
    for (const auto& args : cases) {
        const ToolRun run = Run(args);
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("folder"), std::string::npos) << run.err;
    }
}
