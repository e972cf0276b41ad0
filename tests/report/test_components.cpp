// GetComponent, SetComponent and PageNumber on real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "controls.h"
#include "form_fixture.h"

namespace {

// Three pages, A to C, then one control of each kind on page 0 under the names the tests use.
// Going by the read table, Cart starts with nothing selected, Combo and Choice start on their
// first item, and Qty starts at 3 within 1 to 5.
const std::string kControls = Lines({
    "control=form",     "page=A",           "page=B",
    "page=C",           "control=label",    "page=0",
    "name=Total",       "caption=$&0.00",   "control=edit",
    "page=0",           "name=E",           "text=typed",
    "control=memo",     "page=0",           "name=M",
    "width=400",        "line=abc",         "line=def",
    "control=memo",     "page=0",           "name=Empty",
    "control=button",   "page=0",           "name=B",
    "caption=&Buy",     "control=checkbox", "page=0",
    "name=Encrypt",     "caption=Encrypt",  "checked=true",
    "control=listbox",  "page=0",           "name=Cart",
    "line=one",         "line=two",         "line=three",
    "control=combobox", "page=0",           "name=Combo",
    "line=x",           "line=y",           "control=radiogroup",
    "page=0",           "name=Choice",      "line=first",
    "line=second",      "control=spinedit", "page=0",
    "name=Qty",         "minvalue=1",       "maxvalue=5",
    "value=3",
});

// A script of its own run against the form's controls, with its own variables.
struct Probe {
    // model is declared before in, so it is built first and is there when in is constructed from
    // it; script P is added afterwards and Run finds it by name.
    FormModel model;
    Interpreter in;
    Probe(FormUnderTest& t, std::vector<std::string> lines)
        : in(model, t.form->Commands(), *t.form) {
        model.scripts.push_back({"P", std::move(lines)});
    }
    Probe& Run() {
        in.RunScript("P");
        return *this;
    }
    // Variables belong to this Probe's interpreter, separate from those of the form's own scripts.
    const std::string& Var(int i) const { return in.Variable(i); }
};

// For item reads v01 is both the index and the target, so it is set before the run. A read that
// does not apply leaves v01 as it was, which is why the default is "kept".
std::string Read(FormUnderTest& t, const std::string& ref, const std::string& v01 = "kept") {
    Probe p(t, {"GetComponent(v01," + ref + ")"});
    p.in.SetVariable(1, v01);
    return p.Run().Var(1);
}

}  // namespace

// Any expected "kept" marks a property the control does not have or a reference that does not
// resolve. For item, indexes 3 (past the three items) and -1 read empty, while 1.5 reads item 2
// and 0.5 reads item 0: a half goes to the even index.
TEST(GetComponent, ReadTable) {
    FormUnderTest t(kControls);
    const struct {
        const char* ref;
        const char* v01;
        std::string expected;
    } cases[] = {
        {"Total.caption", "", "$&0.00"}, {"total.caption", "", "kept"},  // names are case-sensitive
        {"Total.Caption", "", "kept"},                                   // so are property words
        {"Total.text", "", "kept"},                                      // a label has no text
        {"E.text", "", "typed"},         {"E.caption", "", "kept"},
        {"M.text", "", "abc\r\ndef"},    {"Empty.text", "", ""},
        {"B.caption", "", "&Buy"},       {"B.checked", "", "kept"},
        {"Encrypt.checked", "", "1"},    {"Encrypt.caption", "", "Encrypt"},
        {"Cart.count", "", "3"},         {"Cart.item", "2", "three"},
        {"Cart.item", "3", ""},          {"Cart.item", "-1", ""},
        {"Cart.item", "1.5", "three"},   {"Cart.item", "0.5", "one"},
        {"Cart.itemindex", "", "-1"},    {"Cart.selecteditem", "", ""},
        {"Combo.count", "", "2"},        {"Combo.itemindex", "", "0"},
        {"Combo.selecteditem", "", "x"}, {"Combo.text", "", "kept"},
        {"Choice.itemindex", "", "0"},   {"Choice.selecteditem", "", "first"},
        {"Choice.count", "", "kept"},    {"Qty.value", "", "3"},
        {"Nobody.caption", "", "kept"},  {"\"Total.caption\"", "", "kept"},
    };
    for (const auto& c : cases) {
        // An empty v01 in the table means the read starts from "kept".
        const std::string v01 = *c.v01 ? c.v01 : "kept";
        EXPECT_EQ(Read(t, c.ref, v01), c.expected) << c.ref << " with v01=" << v01;
    }
}

// With a quoted literal in place of a variable, the literal serves only as the item index, and the
// value read lands in v00.
TEST(GetComponent, QuotedTargetReadsIntoV00) {
    FormUnderTest t(kControls);
    EXPECT_EQ(Probe(t, {"GetComponent(\"2\",Cart.item)"}).Run().Var(0), "three");
}

// A number too large to be an integer index is an error, not an empty read, and the exception
// leaves the probe through Read.
TEST(GetComponent, ItemIndexOutsideIntegersIsAnError) {
    FormUnderTest t(kControls);
    EXPECT_THROW(Read(t, "Cart.item", "1E10"), ScriptError);
}

// Cart goes from one, two, three to four items with add; delete 0 drops one; delete -1 and delete
// 3 name no item among the three left and change nothing; itemindex 1 then selects three. Combo is
// cleared and given z, which leaves one item and no selection. Choice's 9 stops at its last index,
// 1; Qty's 7 stops at its maximum, 5; and Total.text is ignored, since a label has no text.
TEST(SetComponent, WriteTable) {
    FormUnderTest t(kControls);
    Probe(t, {"SetComponent(Total.caption,\"$123.45\")", "SetComponent(E.text,\"new\")",
              "Assign(v09,\"a\")", "SetComponent(B.caption,\"&Pay\")",
              "SetComponent(Cart.add,\"four\")", "SetComponent(Cart.delete,\"0\")",
              "SetComponent(Cart.delete,\"-1\")", "SetComponent(Cart.delete,\"3\")",
              "SetComponent(Cart.itemindex,\"1\")", "SetComponent(Combo.clear,\"\")",
              "SetComponent(Combo.add,\"z\")", "SetComponent(Choice.itemindex,\"9\")",
              "SetComponent(Qty.value,\"7\")", "SetComponent(Total.text,\"ignored\")"})
        .Run();
    EXPECT_EQ(t.Widget<OfLabel>("Total")->Caption(), "$123.45");
    EXPECT_EQ(t.Widget<OfEdit>("E")->text(), "new");
    EXPECT_EQ(t.Widget<QPushButton>("B")->text(), "&Pay");
    EXPECT_EQ(Read(t, "Cart.count"), "3");
    EXPECT_EQ(Read(t, "Cart.item", "0"), "two");
    EXPECT_EQ(Read(t, "Cart.selecteditem"), "three");
    EXPECT_EQ(Read(t, "Combo.count"), "1");
    EXPECT_EQ(Read(t, "Combo.itemindex"), "-1");
    EXPECT_EQ(Read(t, "Choice.itemindex"), "1");
    EXPECT_EQ(Read(t, "Qty.value"), "5");
}

// Both loops run in order on one form, so each row starts from what the row before left. Only "0"
// unchecks; any other text checks, even "false" or empty. For Qty (1 to 5, starting at 3), text
// that is not a whole number, such as 2.5 or abc, shows 1 rather than keeping 3; a leading $ or
// leading blanks are passed over; -9 and 99 are clamped to 1 and 5.
TEST(SetComponent, CheckedAndSpinValueRules) {
    FormUnderTest t(kControls);
    const struct {
        const char* value;
        bool checked;
    } checks[] = {
        {"\"0\"", false}, {"\"false\"", true}, {"\"\"", true}, {"\"no\"", true}, {"\"0\"", false}};
    for (const auto& c : checks) {
        Probe(t, {std::string("SetComponent(Encrypt.checked,") + c.value + ")"}).Run();
        EXPECT_EQ(t.Widget<QCheckBox>("Encrypt")->isChecked(), c.checked) << c.value;
    }
    const struct {
        const char* value;
        int shown;
    } spins[] = {{"\"2.5\"", 1}, {"\"abc\"", 1}, {"\"$4\"", 4},
                 {"\"  2\"", 2}, {"\"-9\"", 1},  {"\"99\"", 5}};
    for (const auto& c : spins) {
        Probe(t, {std::string("SetComponent(Qty.value,") + c.value + ")"}).Run();
        EXPECT_EQ(t.Widget<OfSpinEdit>("Qty")->CurrentValue(), c.shown) << c.value;
    }
}

// The memo's lines are split at CR LF when set and joined with CR LF when read, so the text comes
// back exactly as it went in.
TEST(SetComponent, MemoTextStartsLinesAtCrLf) {
    FormUnderTest t(kControls);
    Probe p(t, {"SetComponent(M.text,v03)"});
    p.in.SetVariable(3, "one\r\ntwo");
    p.Run();
    EXPECT_EQ(Read(t, "M.text"), "one\r\ntwo");
}

// Expected "C-RS": Ticked appends C before Go appends "-", so the event runs inside SetComponent.
// Setting the same state again fires nothing; S's 7 is clamped to 5, a change that fires Spun, and
// 9 clamps to 5 again and fires nothing.
TEST(SetComponent, ChangesRunTheControlsScriptBeforeReturning) {
    FormUnderTest t(Lines({
        "control=checkbox",
        "page=-1",
        "name=C",
        "event=Ticked",
        "control=radiogroup",
        "page=-1",
        "name=R",
        "event=Picked",
        "line=a",
        "line=b",
        "control=spinedit",
        "page=-1",
        "name=S",
        "event=Spun",
        "minvalue=1",
        "maxvalue=5",
        "control=button",
        "page=-1",
        "name=Go",
        "event=Go",
        "control=script",
        "name=Ticked",
        "line=Append(v01,\"C\")",
        "control=script",
        "name=Picked",
        "line=Append(v01,\"R\")",
        "control=script",
        "name=Spun",
        "line=Append(v01,\"S\")",
        "control=script",
        "name=Go",
        "line=SetComponent(C.checked,\"1\")",
        "line=Append(v01,\"-\")",
        "line=SetComponent(C.checked,\"1\")",  // same state again: nothing
        "line=SetComponent(R.itemindex,\"1\")",
        "line=SetComponent(R.itemindex,\"1\")",
        "line=SetComponent(S.value,\"7\")",
        "line=SetComponent(S.value,\"9\")",
    }));
    // The form's scripts share their variables, so every event script appends to the same v01 that
    // is read here.
    t.Widget<QPushButton>("Go")->click();
    EXPECT_EQ(t.form->Scripts().Variable(1), "C-RS");
}

// The division by zero in Bad, run from inside Go's SetComponent, stops both scripts: neither v02
// nor v03 is assigned, and one error line tagged with the form's caption is logged.
TEST(SetComponent, ErrorInANestedEventEndsTheWholeChain) {
    FormUnderTest t(Lines({
        "control=form",
        "caption=Shop",
        "control=checkbox",
        "page=-1",
        "name=C",
        "event=Bad",
        "control=button",
        "page=-1",
        "name=Go",
        "event=Go",
        "control=script",
        "name=Bad",
        "line=Modulo(v01,\"0\")",
        "line=Assign(v02,\"not reached\")",
        "control=script",
        "name=Go",
        "line=SetComponent(C.checked,\"1\")",
        "line=Assign(v03,\"not reached\")",
    }));
    // Clears whatever building the form logged, so the comparison sees only this click's messages.
    t.TakeLog();
    t.Widget<QPushButton>("Go")->click();
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] Division by zero."});
    EXPECT_EQ(t.form->Scripts().Variable(2), "");
    EXPECT_EQ(t.form->Scripts().Variable(3), "");
}

TEST(PageNumber, ShowsTheCurrentPage) {
    FormUnderTest t(kControls);
    // Pages count from 0, so the third page, C, reads 2; a form with no pages also reads 0.
    t.form->PageControl()->setCurrentIndex(2);
    EXPECT_EQ(Probe(t, {"PageNumber(v07)"}).Run().Var(7), "2");
    FormUnderTest none(Lines({"control=label", "page=-1"}));
    EXPECT_EQ(Probe(none, {"PageNumber(v07)"}).Run().Var(7), "0");
}

// Item files are resolved against the folder passed as FormUnderTest's third argument, and the
// working directory must be unchanged afterwards. The file mixes CR LF, a lone CR and a lone LF
// and ends with LF, which gives four items, not five; saving ends every item with CR LF, the last
// included, and savetofile leaves v05 holding the name.
TEST(ItemFiles, SaveAndLoadBesideTheProgram) {
    QTemporaryDir dir;
    FormUnderTest t(kControls, {}, dir.path().toStdString());
    const QString previous = QDir::currentPath();
    {
        QFile mixed(dir.filePath("mixed.txt"));
        ASSERT_TRUE(mixed.open(QIODevice::WriteOnly));
        mixed.write("crlf\r\ncr\rlf\nlast\n");
    }
    Probe p(t, {"SetComponent(Cart.loadfromfile,\"mixed.txt\")", "Assign(v05,\"saved.txt\")",
                "GetComponent(v05,Cart.savetofile)"});
    p.Run();
    EXPECT_EQ(Read(t, "Cart.count"), "4");
    EXPECT_EQ(Read(t, "Cart.item", "1"), "cr");
    EXPECT_EQ(p.Var(5), "saved.txt");
    QFile saved(dir.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("crlf\r\ncr\r\nlf\r\nlast\r\n"));
    EXPECT_EQ(QDir::currentPath(), previous);
}

// The same two items in three forms: UTF-8, UTF-8 after a byte-order mark, and Windows-1252. Each
// form loads to the same text with the mark dropped, and each is saved back as UTF-8 with no mark.
TEST(ItemFiles, LoadUtf8OrWindows1252AndSaveUtf8) {
    QTemporaryDir dir;
    FormUnderTest t(kControls, {}, dir.path().toStdString());
    struct Saved {
        const char* name;
        QByteArray bytes;
    };
    const Saved files[] = {{"utf8.txt", "Zo\xC3\xAB\r\n13.00 \xE2\x82\xAC\r\n"},
                           {"marked.txt", "\xEF\xBB\xBFZo\xC3\xAB\r\n13.00 \xE2\x82\xAC\r\n"},
                           {"windows.txt", "Zo\xEB\r\n13.00 \x80\r\n"}};
    for (const Saved& file : files) {
        QFile f(dir.filePath(file.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.bytes);
        f.close();
        Probe p(t, {("SetComponent(Cart.loadfromfile,\"" + std::string(file.name) + "\")").c_str(),
                    "Assign(v05,\"saved.txt\")", "GetComponent(v05,Cart.savetofile)"});
        p.Run();
        EXPECT_EQ(Read(t, "Cart.count"), "2") << file.name;
        EXPECT_EQ(Read(t, "Cart.item", "0"), "Zo\u00eb") << file.name;
        EXPECT_EQ(t.Widget<OfListBox>("Cart")->item(1)->text(), QString::fromUtf8("13.00 \u20ac"));
        QFile saved(dir.filePath("saved.txt"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray("Zo\xC3\xAB\r\n13.00 \xE2\x82\xAC\r\n")) << file.name;
    }
}

// Only the file's first bytes can be its byte-order mark; the same character at the start of a
// later line is part of that item and goes back to the file as it came.
TEST(ItemFiles, ByteOrderMarkInsideTheFileStaysInItsItem) {
    QTemporaryDir dir;
    FormUnderTest t(kControls, {}, dir.path().toStdString());
    {
        QFile f(dir.filePath("items.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "\xEF\xBB\xBF"
            "a\r\n\xEF\xBB\xBF"
            "b\r\n");
    }
    Probe p(t, {"SetComponent(Cart.loadfromfile,\"items.txt\")", "Assign(v05,\"saved.txt\")",
                "GetComponent(v05,Cart.savetofile)"});
    p.Run();
    // The first item loses its leading mark; the second keeps its three mark bytes, and they are
    // saved back as they came.
    EXPECT_EQ(Read(t, "Cart.item", "0"), "a");
    EXPECT_EQ(Read(t, "Cart.item", "1"),
              "\xEF\xBB\xBF"
              "b");
    QFile saved(dir.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("a\r\n\xEF\xBB\xBF"
                                          "b\r\n"));
}

// A form with the list L (holding "kept") and one button per script, named after it.
std::string ListWithButtons(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& buttons) {
    // Each button's event names the script of the same name, so clicking button X runs script X.
    std::string text = Lines(
        {"control=form", "caption=Shop", "control=listbox", "page=-1", "name=L", "line=kept"});
    for (const auto& [name, script] : buttons) {
        text += "control=button\r\npage=-1\r\nname=" + name + "\r\nevent=" + name + "\r\n";
        text += "control=script\r\nname=" + name + "\r\n";
        for (const std::string& line : script) text += "line=" + line + "\r\n";
    }
    return text;
}

// Messages quote the relative name the script passed, not the path it was resolved to; the failed
// load leaves L with its one item.
TEST(ItemFiles, FailuresNameTheFileAsGiven) {
    QTemporaryDir dir;
    FormUnderTest t(
        ListWithButtons(
            {{"Load", {"SetComponent(L.loadfromfile,\"no/such.txt\")"}},
             {"Save", {"Assign(v01,\"no/such/dir.txt\")", "GetComponent(v01,L.savetofile)"}}}),
        {}, dir.path().toStdString());
    t.TakeLog();
    t.Widget<QPushButton>("Load")->click();
    t.Widget<QPushButton>("Save")->click();
    EXPECT_EQ(t.TakeLog(), (QStringList{"[Shop] Cannot open file no/such.txt.",
                                        "[Shop] Cannot create file no/such/dir.txt."}));
    EXPECT_EQ(t.Widget<OfListBox>("L")->count(), 1);
}

// A file line too long for a list to draw is refused with the line and its length; the list
// keeps what it held. A line of exactly the most characters is loaded.
TEST(ItemFiles, ALineTooLongForTheListIsRefusedAndTheListKept) {
    QTemporaryDir dir;
    FormUnderTest t(ListWithButtons({{"Long", {"SetComponent(L.loadfromfile,\"long.txt\")"}},
                                     {"Most", {"SetComponent(L.loadfromfile,\"most.txt\")"}}}),
                    {}, dir.path().toStdString());
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("long.txt", "first\r\n" + QByteArray(20'000'000, 'x') + "\r\n");
    // A first line of exactly 65536 characters, then 32768 copies of a byte that is not UTF-8 on
    // its own and has no line end after it. Those bytes load as 32768 single-byte characters, and
    // a last line without an ending still counts as an item.
    write("most.txt", QByteArray(65536, 'y') + "\r\n" + QByteArray(65536 / 2, '\xE9'));
    t.TakeLog();
    t.Widget<QPushButton>("Long")->click();
    EXPECT_EQ(t.TakeLog(),
              QStringList{"[Shop] Line 2 of long.txt has 20000000 characters; a list item may hold"
                          " at most 65536."});
    EXPECT_EQ(t.Widget<OfListBox>("L")->count(), 1);
    EXPECT_EQ(t.Widget<OfListBox>("L")->item(0)->text(), "kept");
    t.Widget<QPushButton>("Most")->click();
    EXPECT_EQ(t.TakeLog(), QStringList{});
    // A load replaces the list's items, so "kept" is gone and the two file lines are all the list
    // holds.
    ASSERT_EQ(t.Widget<OfListBox>("L")->count(), 2);
    EXPECT_EQ(t.Widget<OfListBox>("L")->item(1)->text().size(), 65536 / 2);
}

// If each add appends v01 padded to 1048576 characters, 63 adds plus the 19-character first line
// make 66060307 characters. A 64th add would pass 64 × 1048576 = 67108864 and is refused, and that
// error is what ends the GoTo loop, which has no other exit.
TEST(SetComponent, ListsStopGrowingAtTheirLimit) {
    FormUnderTest t(Lines({"control=form", "caption=Shop", "control=listbox", "page=-1", "name=L",
                           "line=from the definition", "control=button", "page=-1", "name=Go",
                           "event=Go", "control=script", "name=Go", "line=Assign(v01,\"x\")",
                           "line=PadRight(v01,\"1048576\")", "line=Label(Again)",
                           "line=SetComponent(L.add,v01)", "line=GoTo(Again)"}));
    t.TakeLog();
    t.Widget<QPushButton>("Go")->click();
    EXPECT_EQ(t.TakeLog(),
              QStringList{"[Shop] The list is too large: it may hold at most 64 M characters."});
    EXPECT_EQ(t.Widget<OfListBox>("L")->count(), 64);  // the definition's line and 63 more
}
