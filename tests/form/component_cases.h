// One table of what scripts see of the controls, run against both desktop layers (the Qt
// window offscreen, the Win32 window under Wine): the same form, the same scripts, the same
// expected texts. Each layer's test supplies a form type with Commands() that is a ScriptHost.
#pragma once

#include <string>
#include <vector>

#include "definition_lines.h"
#include "interpreter.h"

namespace component_cases {

inline const std::string kControls = Lines({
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

struct Read {
    const char* ref;
    const char* v01;  // v01 before the read ("kept" when empty)
    const char* expected;
};

// GetComponent(v01, ref) on the form as built.
inline const std::vector<Read> kReads = {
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

// A script of writes, then what reads give afterwards.
inline const std::vector<std::string> kWrites = {
    "SetComponent(Total.caption,\"$123.45\")", "SetComponent(E.text,\"new\")",
    "SetComponent(B.caption,\"&Pay\")",        "SetComponent(Cart.add,\"four\")",
    "SetComponent(Cart.delete,\"0\")",         "SetComponent(Cart.delete,\"-1\")",
    "SetComponent(Cart.delete,\"3\")",         "SetComponent(Cart.itemindex,\"1\")",
    "SetComponent(Combo.clear,\"\")",          "SetComponent(Combo.add,\"z\")",
    "SetComponent(Choice.itemindex,\"9\")",    "SetComponent(Qty.value,\"7\")",
    "SetComponent(Total.text,\"ignored\")",    "SetComponent(M.text,v03)",  // v03: one CR LF two
    "SetComponent(Encrypt.checked,\"false\")", "SetComponent(Encrypt.caption,\"Seal\")",
};
inline const std::vector<Read> kAfterWrites = {
    {"Total.caption", "", "$123.45"}, {"E.text", "", "new"},
    {"B.caption", "", "&Pay"},        {"Cart.count", "", "3"},
    {"Cart.item", "0", "two"},        {"Cart.selecteditem", "", "three"},
    {"Combo.count", "", "1"},         {"Combo.itemindex", "", "-1"},
    {"Choice.itemindex", "", "1"},    {"Choice.selecteditem", "", "second"},
    {"Qty.value", "", "5"},           {"M.text", "", "one\r\ntwo"},
    {"Encrypt.checked", "", "1"},     {"Encrypt.caption", "", "Seal"},
};

struct Write {
    const char* line;
    const char* ref;
    const char* expected;
};

// One write at a time, each read back at once: the conversions of "checked" and "value".
inline const std::vector<Write> kConversions = {
    {"SetComponent(Encrypt.checked,\"0\")", "Encrypt.checked", "0"},
    {"SetComponent(Encrypt.checked,\"false\")", "Encrypt.checked", "1"},
    {"SetComponent(Encrypt.checked,\"0\")", "Encrypt.checked", "0"},
    {"SetComponent(Encrypt.checked,\"\")", "Encrypt.checked", "1"},
    {"SetComponent(Encrypt.checked,\"no\")", "Encrypt.checked", "1"},
    {"SetComponent(Qty.value,\"2.5\")", "Qty.value", "1"},
    {"SetComponent(Qty.value,\"abc\")", "Qty.value", "1"},
    {"SetComponent(Qty.value,\"$4\")", "Qty.value", "4"},
    {"SetComponent(Qty.value,\"  2\")", "Qty.value", "2"},
    {"SetComponent(Qty.value,\"-9\")", "Qty.value", "1"},
    {"SetComponent(Qty.value,\"99\")", "Qty.value", "5"},
    {"SetComponent(Choice.itemindex,\"-7\")", "Choice.itemindex", "-1"},
    {"SetComponent(Choice.itemindex,\"0\")", "Choice.itemindex", "0"},
    {"SetComponent(Cart.itemindex,\"7\")", "Cart.itemindex", "-1"},
    {"SetComponent(Cart.itemindex,\"2\")", "Cart.selecteditem", "three"},
};

// The writing script, run by the form's own interpreter as "Go".
inline const std::vector<std::string> kEventWrites = {
    "SetComponent(C.checked,\"1\")",    "Append(v01,\"-\")",
    "SetComponent(C.checked,\"1\")",  // the same state again: nothing
    "SetComponent(R.itemindex,\"1\")",  "SetComponent(R.itemindex,\"1\")",
    "SetComponent(R.itemindex,\"-1\")",  // selecting none is no click
    "SetComponent(S.value,\"7\")",      "SetComponent(S.value,\"9\")",
    "SetComponent(L.itemindex,\"1\")",  // a program's selection of a list raises nothing
    "SetComponent(E.text,\"x\")",       // nor a program's text
};
// Writes that change a check box, a radio group or a spin edit run its script before the
// writing script goes on; writing the same state again runs nothing. v01 collects the order.
inline const std::string kEventForm = Lines({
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
                                          "control=listbox",
                                          "page=-1",
                                          "name=L",
                                          "event=Listed",
                                          "line=p",
                                          "line=q",
                                          "control=edit",
                                          "page=-1",
                                          "name=E",
                                          "event=Left",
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
                                          "name=Listed",
                                          "line=Append(v01,\"L\")",
                                          "control=script",
                                          "name=Left",
                                          "line=Append(v01,\"E\")",
                                      }) +
                                      [] {
                                          std::string go = "control=script\r\nname=Go\r\n";
                                          for (const std::string& line : kEventWrites)
                                              go += "line=" + line + "\r\n";
                                          return go;
                                      }();
inline const char kEventOrder[] = "C-RS";

// A script of its own, run against a form's controls with its own variables.
template <typename FormT>
struct Probe {
    FormModel model;
    Interpreter in;
    Probe(FormT& form, std::vector<std::string> lines) : in(model, form.Commands(), form) {
        model.scripts.push_back({"P", std::move(lines)});
    }
    Probe& Run() {
        in.RunScript("P");
        return *this;
    }
    const std::string& Var(int i) const { return in.Variable(i); }
};

template <typename FormT>
std::string ReadBack(FormT& form, const std::string& ref, const char* v01) {
    Probe<FormT> p(form, {"GetComponent(v01," + ref + ")"});
    p.in.SetVariable(1, *v01 ? v01 : "kept");
    return p.Run().Var(1);
}

}  // namespace component_cases
