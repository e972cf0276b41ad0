// The seller's check, the refusal to pack a broken form, and run as a test driver: answers
// for the start script, pictures of the pages, plain words for files without a form.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "container.h"
#include "tool_fixture.h"

namespace {

// Each test writes its forms into dir_ and runs the tool with Run, then checks the exit status and
// the text on stdout and stderr.
class CheckAndRunTest : public ToolTest {
  protected:
    std::string Seeded() const { return Fixture("seeded_mistakes.form").string(); }
    // The shipped example form, which must pass even with --strict.
    std::string Example() const { return std::string(OF_SOURCE_DIR) + "/examples/shop.form"; }

    // The width and height a PNG file's header gives.
    static std::pair<int, int> PngSize(const fs::path& path) {
        // A PNG starts with one byte and then "PNG", and its header holds the width at byte 16 and
        // the height at byte 20. A file that is too short or has no signature gives -1 by -1,
        // which no real size matches.
        const std::string bytes = ReadFile(path);
        if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {-1, -1};
        // Reads four bytes as a big-endian number: 00 00 01 90 gives 400.
        auto word = [&](std::size_t at) {
            int n = 0;
            for (std::size_t i = at; i < at + 4; ++i)
                n = (n << 8) | static_cast<unsigned char>(bytes[i]);
            return n;
        };
        return {word(16), word(20)};
    }
};

TEST_F(CheckAndRunTest, CheckPrintsEachFindingWithItsLineAndFailsOnErrors) {
    const ToolRun run = Run({"check", Seeded()});
    // Errors make check fail with status 1.
    EXPECT_EQ(run.status, 1);
    // The trailing space after 520 is what makes the value invalid.
    EXPECT_NE(run.out.find(Seeded() + ":3: error: width: '520 ' is not a valid integer value"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(Seeded() + ":38: error: unknown command 'asign'"), std::string::npos);
    EXPECT_NE(run.out.find(Seeded() + ":19: warning: unknown control kind 'buton'"),
              std::string::npos);
    // The summary line ends each check, with its counts of errors and warnings.
    EXPECT_NE(run.out.find(Seeded() + ": 16 errors, 10 warnings\n"), std::string::npos);

    // The example gives no findings, so the output is only the one line saying so.
    const ToolRun clean = Run({"check", Example(), "--strict"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, Example() + ": no problems found\n");

    // Warnings alone pass, unless --strict; the layout is measured on the real controls.
    WriteFile(dir_ / "crowded.form",
              "control=form\npage=One\ncontrol=label\npage=0\ncaption=Your name, please\n"
              "control=edit\npage=0\nleft=40\ncontrol=button\npage=0\ntop=280\n",
              fs::perms(0644));
    const ToolRun crowded = Run({"check", "crowded.form"});
    EXPECT_EQ(crowded.status, 0) << crowded.out;
    EXPECT_NE(crowded.out.find("crowded.form:4: warning: label \"Your name, please\" is cut off "
                               "by edit (line 7)"),
              std::string::npos)
        << crowded.out;
    // The button's bottom edge at 305 is its top of 280 plus a height of 25.
    EXPECT_NE(crowded.out.find("crowded.form:10: warning: button does not fit on page 0: its "
                               "bottom edge at 305"),
              std::string::npos);
    // --strict makes the same warnings fail the check.
    EXPECT_EQ(Run({"check", "crowded.form", "--strict"}).status, 1);
}

// A form with errors and an empty form are both refused.
TEST_F(CheckAndRunTest, PackRefusesAFormThatCannotLoadUnlessForced) {
    WriteFile(dir_ / "empty.form", "", fs::perms(0644));
    const auto before = Files();
    for (const std::string& form : {Seeded(), std::string("empty.form")}) {
        SCOPED_TRACE(form);
        const ToolRun refused = Run({"pack", form, "-o", "shop", "--runtime", runtime_.string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        // A refused pack leaves the directory's files as they were, so no partial program stays
        // behind.
        EXPECT_EQ(Files(), before);
    }
    // The refusal also prints the findings that caused it.
    const ToolRun refused = Run({"pack", Seeded(), "-o", "shop", "--runtime", runtime_.string()});
    EXPECT_NE(refused.err.find(":3: error: width"), std::string::npos) << refused.err;

    // --force packs the form anyway and still prints its findings on stderr.
    const ToolRun forced =
        Run({"pack", Seeded(), "-o", "shop", "--runtime", runtime_.string(), "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find(":3: error: width"), std::string::npos);
    // Unpacking gives back the form's exact bytes, errors included.
    EXPECT_EQ(Run({"unpack", "shop"}).out, ReadFile(Seeded()));
}

TEST_F(CheckAndRunTest, AnswersAreQueuedBeforeTheStartScriptAndEachBoxShowsItsAnswer) {
    WriteFile(dir_ / "ask.form",
              "control=form\npage=One\nstartevent=Start\ncontrol=button\npage=0\nname=Go\n"
              "event=Broken\ncontrol=script\nname=Start\nline=Assign(v01,\"Go on?\")\n"
              "line=MessageOkCancel(v01)\nline=ReportAddLine(v01)\ncontrol=script\n"
              "name=Broken\nline=; nothing yet\nline=Asign(v02,\"x\")\nline=Modulo(v02,\"0\")\n",
              fs::perms(0644));
    const ToolRun run = Run(
        {"run", "ask.form", "--answer", "cancel", "--click", "Go", "--report", "--answer", "ok"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "[Confirm] Go on? -> Cancel\n"
              "[Error] Unknown command: asign -> OK\n"
              "  at Broken line 2: Asign(v02,\"x\")\n"
              "[Order Form] Division by zero. -> OK\n"
              "  at Broken line 3: Modulo(v02,\"0\")\n"
              "--- report (1 lines) ---\n"
              "0\n");
    // The second --answer is never asked for, so it gives a warning but the run still ends with
    // status 0.
    EXPECT_EQ(run.err, "orderform-tool run: warning: no dialog asked for --answer ok\n");

    // --fail-on-error turns the boxes that the script faults raise into status 1.
    const ToolRun strict = Run({"run", "ask.form", "--click", "Go", "--fail-on-error"});
    EXPECT_EQ(strict.status, 1);
}

// A 408 by 327 form gives 400 by 300 pictures, 8 narrower and 27 shorter.
TEST_F(CheckAndRunTest, ShotWritesAPictureOfEachPageAtTheWindowsClientSize) {
    WriteFile(dir_ / "pages.form",
              "control=form\nwidth=408\nheight=327\npage=One\npage=Two\npageevent=Moved\n"
              "control=label\npage=1\nname=L\ncaption=x\ncontrol=script\nname=Moved\n"
              "line=SetComponent(L.caption,\"moved\")\n",
              fs::perms(0644));
    const ToolRun run = Run({"run", "pages.form", "--shot", "pictures", "--dump"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* page : {"page-0.png", "page-1.png"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(PngSize(dir_ / "pictures" / page), std::make_pair(400, 300));
    }
    // Taking the pictures is no page change: the page script did not run.
    EXPECT_NE(run.out.find("label L page=1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("caption=\"x\""), std::string::npos);
}

// bare is 13 bytes of binary with nothing appended. broken ends with a trailer whose length of
// 100000 is larger than the file.
TEST_F(CheckAndRunTest, FilesWithoutAReadableFormAreNamedPlainly) {
    // A program without a form: a binary, nothing appended.
    WriteFile(dir_ / "bare",
              std::string("\x7f"
                          "ELF\0\0\0binary",
                          13),
              fs::perms(0755));
    // A packed program whose length points before the start of the file.
    WriteFile(dir_ / "broken",
              std::string("\x7f"
                          "ELF\0\0\0",
                          7) +
                  "control=form\n" + DefinitionTrailer(100000),
              fs::perms(0755));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"run", "bare"}, "bare holds no order form: pack one with `orderform-tool pack`"},
        {{"check", "bare"}, "bare holds no order form"},
        {{"unpack", "bare"}, "bare holds no order form"},
        {{"run", "broken"}, "the order form packed into broken cannot be read"},
        {{"check", "broken"}, "the order form packed into broken cannot be read"},
    };
    // Each case fails with status 1 and writes nothing to stdout. Only a run of bare suggests
    // packing.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }

    // A form whose reading stops fails the run, and says where to look.
    WriteFile(dir_ / "stops.form", "control=form\nwidth=400 \n", fs::perms(0644));
    // The reading error shows on stdout and stderr names the check command to run.
    const ToolRun stops = Run({"run", "stops.form"});
    EXPECT_EQ(stops.status, 1);
    EXPECT_NE(stops.out.find("'400 ' is not a valid integer value."), std::string::npos);
    EXPECT_NE(stops.err.find("orderform-tool check stops.form"), std::string::npos) << stops.err;
}

// The combobox at left 578 fits on an 800-wide form, so no finding names it. The edit at top 600
// reaches 625 and is past the page area.
TEST_F(CheckAndRunTest, EveryPageIsMeasuredAsItShows) {
    // A page never shown has not been laid out; each is judged by the page area on screen.
    WriteFile(dir_ / "wide.form",
              "control=form\nwidth=800\nheight=600\npage=One\npage=Two\ncontrol=combobox\n"
              "page=1\nleft=578\ncontrol=edit\npage=1\ntop=600\n",
              fs::perms(0644));
    const ToolRun wide = Run({"check", "wide.form"});
    EXPECT_EQ(wide.out.find("combobox"), std::string::npos) << wide.out;
    EXPECT_NE(wide.out.find("wide.form:10: warning: edit does not fit on page 1: its bottom edge "
                            "at 625 is past the bottom edge at 5"),
              std::string::npos)
        << wide.out;

    // On a form 200 high, an edit at top 190 reaches 215.
    WriteFile(dir_ / "small.form",
              "control=form\nwidth=300\nheight=200\npage=One\npage=Two\ncontrol=edit\n"
              "page=1\ntop=190\n",
              fs::perms(0644));
    const ToolRun small = Run({"check", "small.form"});
    EXPECT_NE(small.out.find("small.form:7: warning: edit does not fit on page 1: its bottom edge "
                             "at 215"),
              std::string::npos)
        << small.out;

    // The start-up benchmark's 256 controls on eight pages of 800x600 all fit. (Its rows are
    // closer than its list boxes are tall, and its labels name events: those warnings stand.)
    const ToolRun big =
        Run({std::string(OF_SOURCE_DIR) + "/bench/app/make_big_form.py"}, dir_, "/usr/bin/python3");
    ASSERT_EQ(big.status, 0) << big.err;
    WriteFile(dir_ / "big.form", big.out, fs::perms(0644));
    const ToolRun checked = Run({"check", "big.form"});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out.find("does not fit"), std::string::npos) << checked.out;
    // The other warnings are allowed, but there must be 0 errors.
    EXPECT_NE(checked.out.find("big.form: 0 errors"), std::string::npos) << checked.out;
}

TEST_F(CheckAndRunTest, ARightAlignedLabelAlignedAfterItsCaptionIsNamedWithItsEdge) {
    WriteFile(dir_ / "total.form",
              "control=form\npage=One\ncontrol=label\npage=0\nname=Total\nleft=300\n"
              "width=53\ncaption=$0.00\nalign=right\ncontrol=label\npage=0\ntop=40\n"
              "left=300\nwidth=53\nalign=right\ncaption=$0.00\n",
              fs::perms(0644));
    const ToolRun run = Run({"check", "total.form"});
    EXPECT_EQ(run.status, 0);
    const std::string want =
        "total.form:9: warning: align=right comes after the text was set "
        "(line 8): label 'Total' keeps the right edge that text gave it, at 3";
    EXPECT_NE(run.out.find(want), std::string::npos) << run.out;
    // left 300 plus width 53 gives the 353 the label does not reach.
    EXPECT_NE(run.out.find("not at left+width (353)"), std::string::npos);
    EXPECT_NE(run.out.find("total.form: 0 errors, 1 warning\n"), std::string::npos) << run.out;

    // The shipped example's total ends where its cart does.
    const ToolRun dump = Run({"run", Example(), "--dump"});
    // The cart's right edge is 12 + 411 = 423.
    EXPECT_NE(dump.out.find("listbox Cart page=0 left=12 top=88 width=411"), std::string::npos)
        << dump.out;
    const auto total = dump.out.find("label Total page=0 ");
    ASSERT_NE(total, std::string::npos);
    int left = 0, top = 0, width = 0;
    // sscanf returns 3 only when the left, top and width numbers all parse.
    ASSERT_EQ(std::sscanf(dump.out.c_str() + total, "label Total page=0 left=%d top=%d width=%d",
                          &left, &top, &width),
              3);
    // The total label's right edge must match the cart's at 423.
    EXPECT_EQ(left + width, 12 + 411);
}

// Loop never ends and times out, Lost runs a script that does not exist, and Fine only shows a
// message.
TEST_F(CheckAndRunTest, FailOnErrorCountsEveryBoxAScriptFaultRaises) {
    WriteFile(dir_ / "faults.form",
              "control=form\npage=One\ncontrol=button\npage=0\nname=Loop\nevent=Loop\n"
              "control=button\npage=0\nname=Lost\nevent=Lost\ntop=40\ncontrol=button\npage=0\n"
              "name=Fine\nevent=Fine\ntop=80\n"
              "control=script\nname=Loop\nline=Label(Again)\nline=GoTo(Again)\n"
              "control=script\nname=Lost\nline=RunScript(Missing)\n"
              "control=script\nname=Fine\nline=Message(\"fine\")\n",
              fs::perms(0644));
    struct Case {
        const char* button;
        std::string box;
        int status;
    };
    // Only the two warning boxes make --fail-on-error end with 1, and an information box does not.
    const Case cases[] = {
        {"Loop", "[Warning] Infinite loop timeout in script \"Loop\". -> OK", 1},
        {"Lost", "[Warning] Script \"Missing\" not found. -> OK", 1},
        {"Fine", "[Information] fine -> OK", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const ToolRun run = Run({"run", "faults.form", "--click", c.button, "--fail-on-error"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.out.find(c.box), std::string::npos) << run.out;
        // Without --fail-on-error, even the faults leave the status at 0.
        EXPECT_EQ(Run({"run", "faults.form", "--click", c.button}).status, 0);
    }
}

// Each case is a run that a customer at the window could not bring about: acting after the window
// is closed or after Exit, typing into a read-only box, or giving values that are not numbers.
TEST_F(CheckAndRunTest, RunRefusesWhatNoCustomerCanDo) {
    WriteFile(dir_ / "shop.form",
              "control=form\npage=One\npage=Two\ncontrol=button\npage=0\nname=Add\nevent=Add\n"
              "control=button\npage=0\nname=Quit\nevent=Quit\ntop=30\ncontrol=edit\npage=0\n"
              "name=Total\nreadonly=true\ntop=60\ncontrol=spinedit\npage=0\nname=Qty\ntop=90\n"
              "control=combobox\npage=0\nname=Size\ntop=120\nline=S\n"
              "control=script\nname=Add\nline=Message(\"added\")\n"
              "control=script\nname=Quit\nline=Exit\n",
              fs::perms(0644));
    struct Case {
        std::vector<std::string> actions;
        std::string err;
    };
    const Case cases[] = {
        {{"--close", "--click", "Add"},
         "orderform-tool run: --click Add comes after --close closed the window: a customer can "
         "do nothing more; leave it out or put it before\n"},
        {{"--click", "Quit", "--set", "Qty.value=2"},
         "orderform-tool run: --set Qty.value=2 comes after the form's Exit ended the program"},
        {{"--set", "Total.text=0.00"},
         "orderform-tool run: control 'Total' is read-only: a customer cannot type into it\n"},
        {{"--set", "Qty.value=abc"},
         "orderform-tool run: --set Qty.value wants a whole number, not 'abc'\n"},
        {{"--set", "Size.itemindex=first"},
         "orderform-tool run: --set Size.itemindex wants an item number counted from 0, not "
         "'first'\n"},
        {{"--page", "last"},
         "orderform-tool run: --page wants a page number counted from 0, not 'last'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.actions));
        std::vector<std::string> args = {"run", "shop.form"};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // In no case does the refused action let Add's message show.
        EXPECT_EQ(run.out.find("added"), std::string::npos) << run.out;
    }
    // A script may still write the read-only box, and a window the exit script keeps open
    // takes further actions.
    EXPECT_EQ(Run({"run", "shop.form", "--click", "Add", "--close"}).status, 0);
}

// Each command's help ends with an example that starts with the tool and the command. "command
// --help" prints the same text as "help command".
TEST_F(CheckAndRunTest, EveryCommandHasHelpWithAnExample) {
    std::vector<const char*> commands = {"check",  "pack",    "unpack", "run",
                                         "keygen", "decrypt", "mail",   "help"};
#if OF_HAVE_ORDERS
    // The orders command is checked only when the build has it.
    commands.push_back("orders");
#endif
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const ToolRun help = Run({"help", command});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("example:\n  orderform-tool " + std::string(command)),
                  std::string::npos)
            << help.out;
        EXPECT_EQ(Run({command, "--help"}).out, help.out);
    }
    // help alone lists the commands, one short line each.
    const ToolRun list = Run({"help"});
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("  check    report every problem of a form"), std::string::npos);
    EXPECT_NE(list.out.find("  help     list the commands"), std::string::npos) << list.out;
    EXPECT_EQ(Run({"help", "--help"}).out, Run({"help", "help"}).out);
    // The pictures show the form as the run left it, not what page scripts would write.
    EXPECT_NE(Run({"help", "run"}).out.find("page scripts do not run for the pictures"),
              std::string::npos);
}

}  // namespace
