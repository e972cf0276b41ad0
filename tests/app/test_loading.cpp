// Loading failures: what the customer sees, and what keeps working afterwards.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <vector>

#include "container.h"
#include "form_fixture.h"

// "width=5 " with its trailing space is not an integer, so reading stops there: B exists, but
// Never and both scripts are never read.
TEST(Loading, BadIntegerStopsReadingAndKeepsWhatWasBuilt) {
    FormUnderTest t(
        Lines({"control=form", "caption=Shop", "pageevent=P", "page=A", "page=B", "control=button",
               "page=0", "name=B", "event=S", "width=5 ", "control=button", "page=0", "name=Never",
               "control=script", "name=S", "line=Message(\"clicked\")", "control=script", "name=P",
               "line=Message(\"page\")"}));
    EXPECT_EQ(t.TakeLog(), QStringList{"[Shop] '5 ' is not a valid integer value."});
    // After the stop the page control still fills the form's client area.
    EXPECT_EQ(t.form->PageControl()->geometry(), t.form->rect());
    EXPECT_NE(t.Widget("B"), nullptr);
    EXPECT_EQ(t.Widget("Never"), nullptr);
    // Because the model is not ready, clicking B runs no script and shows no warning.
    EXPECT_FALSE(t.form->Model().ready);
    t.Widget<QPushButton>("B")->click();
    EXPECT_TRUE(t.TakeLog().isEmpty());
    // The page script's name was read before the stop, but the script itself was not.
    t.form->PageControl()->setCurrentIndex(1);
    EXPECT_EQ(t.TakeLog(), QStringList{"[Warning] Script \"P\" not found."});
}

// Each box title is the caption read before the failure: Order Form when there is none, T after
// caption=T.
TEST(Loading, FailureBoxesUseTheTitleKnownAtTheTime) {
    const struct {
        std::string definition;
        QString box;
    } cases[] = {
        {Lines({"control=form", "page=A", "control=label", "page=5"}),
         "[Order Form] List index out of bounds (5)"},
        {Lines({"control=form", "caption=T", "tabwidth="}), "[T] '' is not a valid integer value."},
        {Lines({"control=form", "color=#000080", "control=label", "page=-1", "color=#000080"}),
         "[Order Form] '#000080' is not a valid integer value."},
    };
    // In case one, page=5 with only page A fails as List index out of bounds; in case three, a
    // colour written with # is not an integer.
    for (const auto& c : cases) {
        FormUnderTest t(c.definition);
        EXPECT_EQ(t.TakeLog(), QStringList{c.box}) << c.definition;
    }
}

TEST(Loading, ContainerFailures) {
    QTemporaryDir dir;
    const std::string plain = (dir.path() + "/plain").toStdString();
    const std::string tooLong = (dir.path() + "/toolong").toStdString();
    std::ofstream(plain, std::ios::binary) << "just a program";
    // tooLong holds 3 bytes of text followed by a trailer claiming a 100-byte definition.
    std::ofstream(tooLong, std::ios::binary) << "abc" << DefinitionTrailer(100);

    // Every one of these boxes tells of a failure: each shows the error icon.
    struct IconRecorder : ScriptedDialogService {
        std::vector<BoxIcon> icons;
        // Records the icon, then passes on to the base so the log still fills.
        bool MessageBox(BoxIcon icon, const QString& title, const QString& text,
                        bool okCancel) override {
            icons.push_back(icon);
            return ScriptedDialogService::MessageBox(icon, title, text, okCancel);
        }
    } dialogs;
    {
        TForm1 form({&dialogs, {}, "."});
        // A missing file and a file with no trailer both make FormShow return false.
        EXPECT_FALSE(form.FormShow(dir.path().toStdString() + "/missing"));
        EXPECT_FALSE(form.FormShow(plain));
        // A length reaching before the file's start: an error box, then an empty window.
        EXPECT_TRUE(form.FormShow(tooLong));
        // The window keeps the default title Form1, as it does with no form record.
        EXPECT_EQ(form.windowTitle(), "Form1");
    }
    EXPECT_EQ(dialogs.log, (QStringList{"[Error] Unable to open " + dir.path() + "/missing",
                                        "[Information] Data section is corrupt.",
                                        "[Order Form] Stream read error."}));
    EXPECT_EQ(dialogs.icons, std::vector<BoxIcon>(3, BoxIcon::Error));
}
