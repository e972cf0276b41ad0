// orderform-tool pack --windows and --sign, on real files: a Windows program made in the test
// (no Windows build needed), signed by the real osslsigncode with a certificate made by openssl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container.h"
#include "tool_fixture.h"
#include "windows_program.h"

namespace {

// Extends ToolTest with a Windows runtime built in memory, plus a self-signed certificate and key
// made by openssl in SetUp. Pack and ExpectEveryCommandReadsTheForm are shared by the tests below,
// all working in dir_.
class PackWindowsTest : public ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        windowsRuntime_ = dir_ / "orderform.exe";
        // The runtime is written 0755, so the signed output can be checked to keep that mode.
        WriteFile(windowsRuntime_, kWindowsRuntime, fs::perms(0755));
        // A self-signed code-signing certificate of the test's own.
        const ToolRun made =
            RunTool({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", "seller.key", "-out", "seller.crt", "-days", "2", "-subj",
                     "/CN=Test Seller"},
                    dir_, dir_, "/usr/bin/openssl");
        ASSERT_EQ(made.status, 0) << made.err;
        // RunTool is called directly rather than through Run, so its capture files are removed by
        // hand here. Left behind, they would show up in Files() and break the exact listings the
        // tests compare.
        fs::remove(dir_ / ".stdout");
        fs::remove(dir_ / ".stderr");
    }

    // Runs another program (openssl, osslsigncode) in the test folder.
    ToolRun RunOther(const std::string& program, const std::vector<std::string>& args) {
        // This is Run with dir_ as the working folder and another program, so capture files are
        // cleaned up the same way.
        return Run(args, dir_, program);
    }

    // Packs the quantity_total fixture with --windows against windowsRuntime_, with any `extra`
    // arguments such as --sign added last. A failed pack only records an EXPECT failure, and the
    // file at `out` is read either way.
    std::string Pack(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"pack",
                                         Fixture("quantity_total.def").string(),
                                         "-o",
                                         out,
                                         "--windows",
                                         "--runtime",
                                         windowsRuntime_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun pack = Run(args);
        EXPECT_EQ(pack.status, 0) << pack.err;
        return ReadFile(dir_ / out);
    }

    // unpack, check and run read the form from `file` as from the definition itself.
    void ExpectEveryCommandReadsTheForm(const std::string& file) {
        SCOPED_TRACE(file);
        const std::string text = Fixture("quantity_total.def").string();
        const ToolRun unpack = Run({"unpack", file});
        EXPECT_EQ(unpack.status, 0) << unpack.err;
        EXPECT_EQ(unpack.out, ReadFile(text));
        const ToolRun check = Run({"check", file});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        // The check output names the definition's path. Replacing each occurrence with `file`
        // makes both outputs comparable, so any other difference shows up.
        std::string checkOfText = Run({"check", text}).out;
        // Each pass searches from the start again, so the loop ends only as long as `file` does
        // not contain `text`.
        for (std::size_t at; (at = checkOfText.find(text)) != std::string::npos;)
            checkOfText.replace(at, text.size(), file);
        EXPECT_EQ(check.out, checkOfText);
        // --set changes Qty, and --report and --dump print the result; the same actions on the
        // text and on the packed file must print the same thing.
        const std::vector<std::string> actions = {"--set", "Qty.value=3", "--report", "--dump"};
        std::vector<std::string> ofText = {"run", text}, ofFile = {"run", file};
        ofText.insert(ofText.end(), actions.begin(), actions.end());
        ofFile.insert(ofFile.end(), actions.begin(), actions.end());
        const ToolRun played = Run(ofFile);
        EXPECT_EQ(played.status, 0) << played.err;
        // The output is required to be non-empty first, so that two empty outputs cannot pass the
        // equality below.
        EXPECT_NE(played.out, "");
        EXPECT_EQ(played.out, Run(ofText).out);
    }

    // Built once for all tests. The runtime mark is embedded so the tool accepts the program as
    // the customer's, unlike not-ours.exe below.
    static inline const std::string kWindowsRuntime =
        windows_program::MinimalProgram(OF_RUNTIME_MARK_HEAD OF_RUNTIME_MARK_TAIL);
    fs::path windowsRuntime_;
};

// The same runtime is packed twice, once unsigned and once with --sign. Both files must give every
// command the same form as the definition file.
TEST_F(PackWindowsTest, SignedAndUnsignedWindowsFilesCarryTheFormForEveryCommand) {
    const std::string definition = ReadFile(Fixture("quantity_total.def"));

    // Unsigned: the program, the text, the trailer, exactly as for Linux.
    EXPECT_EQ(Pack("shop.exe"),
              kWindowsRuntime + definition +
                  DefinitionTrailer(static_cast<std::uint32_t>(definition.size())));
    ExpectEveryCommandReadsTheForm("shop.exe");

    const ToolRun pack =
        Run({"pack", Fixture("quantity_total.def").string(), "-o", "signed.exe", "--windows",
             "--runtime", windowsRuntime_.string(), "--sign", "seller.crt", "seller.key"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Pack reports both steps on stdout, with the definition's byte count in parentheses.
    EXPECT_EQ(pack.out, "packed " + Fixture("quantity_total.def").string() + " (" +
                            std::to_string(definition.size()) +
                            " bytes) into signed.exe\nsigned signed.exe with seller.crt\n");
    // The signed file keeps the runtime's 0755.
    EXPECT_EQ(fs::status(dir_ / "signed.exe").permissions(), fs::perms(0755));
    // The signature is whole and its digest covers the form: osslsigncode accepts it with the
    // test's certificate as the trusted root.
    const ToolRun verify =
        RunOther("/usr/bin/osslsigncode", {"verify", "-CAfile", "seller.crt", "signed.exe"});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("Signature verification: ok"), std::string::npos) << verify.out;
    // The table really ends the file, after the form.
    const std::string signedBytes = ReadFile(dir_ / "signed.exe");
    // Signing wrote the table's place and the checksum into the headers, and nothing else.
    EXPECT_EQ(signedBytes.substr(0x200, kWindowsRuntime.size() - 0x200),
              kWindowsRuntime.substr(0x200));
    // The certificate entry holds the table's offset. It must exceed runtime plus form because the
    // trailer also lies between the form and the table.
    EXPECT_GT(windows_program::Get(signedBytes, windows_program::kCertificateEntry),
              kWindowsRuntime.size() + definition.size());
    ExpectEveryCommandReadsTheForm("signed.exe");
    // Only these six names may exist: signing leaves no temporary or unsigned copy in the folder.
    EXPECT_EQ(Files(), (std::vector<std::string>{"orderform", "orderform.exe", "seller.crt",
                                                 "seller.key", "shop.exe", "signed.exe"}));
}

// The real programs of the Windows build, where it has run in this source tree (the tests above
// need none).
TEST_F(PackWindowsTest, TheWindowsBuildsProgramsPackAndSign) {
    std::vector<fs::path> built;
    for (const char* name :
         {"build-windows/orderform.exe", "build-windows/tests/windows/orderform-stand-in.exe"})
        if (fs::exists(fs::path(OF_SOURCE_DIR) / name))
            built.push_back(fs::path(OF_SOURCE_DIR) / name);
    // The test is skipped, not failed, when neither built program exists.
    if (built.empty()) GTEST_SKIP() << "no Windows build in " OF_SOURCE_DIR "/build-windows";
    for (const fs::path& runtime : built) {
        SCOPED_TRACE(runtime.string());
        // Assigning windowsRuntime_ makes Pack use the built program; the file written in SetUp
        // stays on disk.
        windowsRuntime_ = runtime;
        Pack("shop.exe", {"--sign", "seller.crt", "seller.key"});
        const ToolRun verify =
            RunOther("/usr/bin/osslsigncode", {"verify", "-CAfile", "seller.crt", "shop.exe"});
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
        EXPECT_EQ(Run({"unpack", "shop.exe"}).out, ReadFile(Fixture("quantity_total.def")));
    }
}

TEST_F(PackWindowsTest, DamagedSignedFilesCarryNoForm) {
    const std::string good = Pack("signed.exe", {"--sign", "seller.crt", "seller.key"});
    const std::size_t entry = windows_program::kCertificateEntry;
    // This is the signature table's offset as recorded in the headers. Writing at entry changes
    // that offset, and entry + 4 changes the size recorded beside it.
    const std::uint32_t table = windows_program::Get(good, entry);
    ASSERT_GT(table, 0u);
    // Each damaged copy differs from the good file in one four-byte field only.
    const auto with = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = good;
        windows_program::Put(bytes, at, value, 4);
        return bytes;
    };
    // The trailer moved: eight more zero bytes between it and the table.
    std::string moved = good;
    // Inserting 8 bytes at the table shifts the table by 8, and the entry is updated to match. So
    // the offset is right and only the gap between trailer and table is wrong.
    moved.insert(table, std::string(8, '\0'));
    windows_program::Put(moved, entry, table + 8, 4);
    // The cases are an offset 8 bytes past the end, a size equal to the whole file, the last 100
    // bytes cut off, bytes added after the table, and the gap from moved.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"past-the-end.exe", with(entry, static_cast<std::uint32_t>(good.size()) + 8)},
        {"too-large.exe", with(entry + 4, static_cast<std::uint32_t>(good.size()))},
        {"cut.exe", good.substr(0, good.size() - 100)},
        {"garbage-after.exe", good + "garbage"},
        {"moved.exe", moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir_ / c.name, c.bytes);
        const ToolRun unpack = Run({"unpack", c.name});
        // Every kind of damage gives the same message as a file with no form at all. Run must also
        // fail with status 1 and print nothing.
        EXPECT_EQ(unpack.status, 1);
        EXPECT_EQ(unpack.err, std::string("orderform-tool unpack: ") + c.name +
                                  " holds no order form: pack one with `orderform-tool pack`\n");
        const ToolRun played = Run({"run", c.name});
        EXPECT_EQ(played.status, 1);
        EXPECT_LT(played.status, 128) << "the tool crashed";
        EXPECT_EQ(played.out, "");
    }
}

TEST_F(PackWindowsTest, FindsOrderformExeBesideTheToolThenInTheWindowsBuild) {
    const fs::path bin = dir_ / "build";
    fs::create_directory(bin);
    fs::copy_file(OF_BINARY_DIR "/orderform-tool", bin / "orderform-tool");
    // The Linux runtime beside the tool is no Windows file.
    fs::copy_file(runtime_, bin / "orderform");
    const std::string tool = (bin / "orderform-tool").string();
    const std::string def = Fixture("quantity_total.def").string();

    // Neither bin/orderform.exe nor dir_/build-windows exists yet, and the Linux orderform beside
    // the tool must not be taken in their place.
    ToolRun pack = Run({"pack", def, "--windows", "-o", "shop.exe"}, dir_, tool);
    EXPECT_EQ(pack.status, 1);
    // The second path lies under dir_, which is both the working folder and the parent of the
    // tool's folder.
    EXPECT_EQ(pack.err,
              "orderform-tool pack: no orderform.exe (the Windows customer's program) "
              "found: looked for " +
                  (bin / "orderform.exe").string() + " and " +
                  (dir_ / "build-windows/orderform.exe").string() +
                  "; build it with scripts/build-windows.sh, or name it with "
                  "--runtime\n");
    // The failed search leaves no output behind.
    EXPECT_FALSE(fs::exists(dir_ / "shop.exe"));

    // The Windows build of the same source tree.
    fs::create_directory(dir_ / "build-windows");
    // The suffix "windows build" is 13 bytes, hence kWindowsRuntime.size() + 13 below; "beside" is
    // 6.
    WriteFile(dir_ / "build-windows/orderform.exe", kWindowsRuntime + "windows build");
    // With no -o, the output is named from the definition with .exe added: quantity_total.exe.
    pack = Run({"pack", def, "--windows"}, dir_, tool);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(ReadFile(dir_ / "quantity_total.exe").substr(0, kWindowsRuntime.size() + 13),
              kWindowsRuntime + "windows build");

    // Beside the tool wins.
    WriteFile(bin / "orderform.exe", kWindowsRuntime + "beside");
    // Both candidates now exist, and the copy beside the tool is the one packed.
    pack = Run({"pack", def, "--windows", "-o", "beside.exe"}, dir_, tool);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(ReadFile(dir_ / "beside.exe").substr(0, kWindowsRuntime.size() + 6),
              kWindowsRuntime + "beside");
    // And without --windows the Linux program is packed as ever.
    pack = Run({"pack", def, "-o", "linux"}, dir_, tool);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(ReadFile(dir_ / "linux").substr(0, std::string(kRuntime).size()), kRuntime);
}

TEST_F(PackWindowsTest, ASignedRuntimeIsPackedWithoutItsSignature) {
    // The runtime itself is signed with osslsigncode first, so pack is handed a program that
    // already carries a signature table.
    ASSERT_EQ(RunOther("/usr/bin/osslsigncode",
                       {"sign", "-certs", "seller.crt", "-key", "seller.key", "-h", "sha256", "-in",
                        "orderform.exe", "-out", "vendor-signed.exe"})
                  .status,
              0);
    const std::string definition = ReadFile(Fixture("quantity_total.def"));
    const ToolRun pack = Run({"pack", Fixture("quantity_total.def").string(), "-o", "shop.exe",
                              "--windows", "--runtime", "vendor-signed.exe"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    // The dropped signature is reported on stdout, and the pack still succeeds.
    EXPECT_NE(pack.out.find("the signature of vendor-signed.exe does not cover the form and was "
                            "left out: sign the packed file with --sign CERT KEY"),
              std::string::npos)
        << pack.out;
    const std::string bytes = ReadFile(dir_ / "shop.exe");
    // A zero certificate entry means the packed file carries no signature table at all.
    EXPECT_EQ(windows_program::Get(bytes, windows_program::kCertificateEntry), 0u);
    EXPECT_EQ(Run({"unpack", "shop.exe"}).out, definition);
    // Signed again, it carries one signature, after the form.
    ASSERT_EQ(Run({"pack", Fixture("quantity_total.def").string(), "-o", "signed.exe", "--windows",
                   "--runtime", "vendor-signed.exe", "--sign", "seller.crt", "seller.key"})
                  .status,
              0);
    // Signing after packing gives a file that verifies, with the vendor's old table gone and the
    // new one after the form.
    EXPECT_EQ(
        RunOther("/usr/bin/osslsigncode", {"verify", "-CAfile", "seller.crt", "signed.exe"}).status,
        0);
    EXPECT_EQ(Run({"unpack", "signed.exe"}).out, definition);
}

TEST_F(PackWindowsTest, AKeyUnderAPasswordIsReadFromAFileOnly) {
    // The password file is 0600, a file only its owner can read, as the message below asks.
    WriteFile(dir_ / "password", "secret words\n", fs::perms(0600));
    // seller.key is re-encrypted under AES-256 with that password into locked.key.
    ASSERT_EQ(RunOther("/usr/bin/openssl", {"pkey", "-in", "seller.key", "-aes256", "-passout",
                                            "file:password", "-out", "locked.key"})
                  .status,
              0);
    const std::string def = Fixture("quantity_total.def").string();
    const std::vector<std::string> base = {
        "pack", def,        "--windows", "--runtime",  windowsRuntime_.string(),
        "-o",   "shop.exe", "--sign",    "seller.crt", "locked.key"};
    const auto before = Files();
    ToolRun pack = Run(base);
    EXPECT_EQ(pack.status, 1);
    // The full message is compared; the refusal happens before anything is written, as the Files()
    // check confirms.
    EXPECT_EQ(pack.err,
              "orderform-tool pack: the key locked.key is stored under a password: give "
              "the password in a file only you can read with --pass-file FILE\n");
    EXPECT_EQ(Files(), before);

    std::vector<std::string> withPassword = base;
    // Supplying the same key with --pass-file lets the signing go through.
    withPassword.insert(withPassword.end(), {"--pass-file", "password"});
    pack = Run(withPassword);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(
        RunOther("/usr/bin/osslsigncode", {"verify", "-CAfile", "seller.crt", "shop.exe"}).status,
        0);
    EXPECT_EQ(Run({"unpack", "shop.exe"}).out, ReadFile(Fixture("quantity_total.def")));
}

TEST_F(PackWindowsTest, ACertificateFollowedByItsIntermediateIsAccepted) {
    // The test's root (seller.crt) issues an intermediate, which issues the signing certificate;
    // the file holds the signing certificate and the intermediate, the verifier knows the root.
    WriteFile(dir_ / "ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign\n");
    WriteFile(dir_ / "leaf.ext", "keyUsage=digitalSignature\nextendedKeyUsage=codeSigning\n");
    const std::string curve = "ec_paramgen_curve:prime256v1";
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "middle.key", "-out",
         "middle.csr", "-subj", "/CN=Test Intermediate"},
        {"x509", "-req", "-in", "middle.csr", "-CA", "seller.crt", "-CAkey", "seller.key",
         "-CAcreateserial", "-out", "middle.crt", "-days", "2", "-extfile", "ca.ext"},
        {"req", "-newkey", "ec", "-pkeyopt", curve, "-nodes", "-keyout", "leaf.key", "-out",
         "leaf.csr", "-subj", "/CN=Test Shop"},
        {"x509", "-req", "-in", "leaf.csr", "-CA", "middle.crt", "-CAkey", "middle.key",
         "-CAcreateserial", "-out", "leaf.crt", "-days", "2", "-extfile", "leaf.ext"},
    };
    // Order matters: each x509 step signs the request from the step before it, and the fourth step
    // uses the intermediate made by the first two.
    for (const auto& step : steps) {
        const ToolRun made = RunOther("/usr/bin/openssl", step);
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The signing certificate comes first, then the intermediate; seller.crt is left out of the
    // file because the verifier is given it as the root.
    WriteFile(dir_ / "chain.pem", ReadFile(dir_ / "leaf.crt") + ReadFile(dir_ / "middle.crt"));
    Pack("shop.exe", {"--sign", "chain.pem", "leaf.key"});
    const ToolRun verify =
        RunOther("/usr/bin/osslsigncode", {"verify", "-CAfile", "seller.crt", "shop.exe"});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("Signature verification: ok"), std::string::npos) << verify.out;
    EXPECT_EQ(Run({"unpack", "shop.exe"}).out, ReadFile(Fixture("quantity_total.def")));
}

TEST_F(PackWindowsTest, RefusalsLeaveNoFileBehind) {
    // An existing shop.exe is in place to show that refusals and failed signing never replace or
    // remove it.
    WriteFile(dir_ / "shop.exe", "an older shop", fs::perms(0644));
    // A Windows program without the runtime mark, which pack must reject as a runtime.
    WriteFile(dir_ / "not-ours.exe", windows_program::MinimalProgram("someone else's program"));
    // A PEM header with no valid body, so osslsigncode is run but cannot sign.
    WriteFile(dir_ / "bad.crt", "-----BEGIN CERTIFICATE-----\nnot one\n");
    const auto before = Files();
    const std::string def = Fixture("quantity_total.def").string();
    const std::string windows = windowsRuntime_.string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of what the tool prints on stderr
    };
    // The option misuses here exit with 2, and refused files or failed signing exit with 1.
    const Case cases[] = {
        {{"pack", def, "--windows", "--portable"},
         2,
         "--windows and --portable exclude each other"},
        {{"pack", def, "-o", "shop.exe", "--pass-file", "x", "--runtime", windows},
         2,
         "--pass-file and --timestamp go with --sign CERT KEY"},
        {{"pack", def, "--sign", "seller.crt"}, 2, "usage"},
        {{"pack", def, "-o", "shop.exe", "--windows", "--runtime", runtime_.string()},
         1,
         "orderform is not a Windows program: --windows packs orderform.exe"},
        {{"pack", def, "-o", "shop.exe", "--runtime", runtime_.string(), "--sign", "seller.crt",
          "seller.key"},
         1,
         "only Windows programs are signed; pack with --windows"},
        {{"pack", def, "-o", "shop.exe", "--windows", "--runtime", "not-ours.exe"},
         1,
         "not-ours.exe is not the customer's order-form program"},
        // osslsigncode fails: nothing under the output's name, no unsigned copy anywhere.
        {{"pack", def, "-o", "shop.exe", "--windows", "--runtime", windows, "--sign", "bad.crt",
          "seller.key"},
         1,
         "orderform-tool pack: not signed, nothing written to shop.exe: osslsigncode could not "
         "sign"},
        {{"pack", def, "-o", "shop.exe", "--windows", "--runtime", windows, "--sign", "seller.crt",
          "missing.key"},
         1,
         "not signed, nothing written to shop.exe"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        // The folder is checked after every case, so a stray output is caught at the case that
        // made it.
        EXPECT_EQ(Files(), before);
    }
    // Without osslsigncode on the PATH the seller is told to install it.
    const ToolRun missing =
        Run({"PATH=" + dir_.string(), kTool, "pack", def, "-o", "shop.exe", "--windows",
             "--runtime", windows, "--sign", "seller.crt", "seller.key"},
            dir_, "/usr/bin/env");
    EXPECT_EQ(missing.status, 1);
    // ends_with is used because only the last line is fixed; anything env or the tool prints
    // before it is not checked.
    EXPECT_TRUE(missing.err.ends_with(
        "orderform-tool pack: not signed, nothing written to shop.exe: osslsigncode is not "
        "installed (or not on the PATH): install it to sign (Debian and Ubuntu: apt install "
        "osslsigncode; on Windows put osslsigncode.exe in a folder on the PATH)\n"))
        << missing.err;
    EXPECT_EQ(Files(), before);
    // The older shop.exe is still there, byte for byte.
    EXPECT_EQ(ReadFile(dir_ / "shop.exe"), "an older shop");
}

}  // namespace
