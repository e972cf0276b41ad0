#!/usr/bin/python3
"""Writes a definition with 256 controls on 8 pages and 100 scripts, for the start-up benchmark."""
import sys

kinds = ["label", "edit", "button", "checkbox", "listbox", "combobox", "radiogroup", "spinedit"]
out = ["control=form", "caption=Big form", "width=800", "height=600", "startevent=Script0"]
out += [f"page=Page {p}" for p in range(8)]
for i in range(256):
    kind = kinds[i % len(kinds)]
    out += [f"control={kind}", f"page={i % 8}", f"name=C{i}", f"event=Script{i % 100}",
            f"left={(i // 8) % 4 * 190 + 8}", f"top={(i // 32) * 60 + 8}"]
    if kind in ("label", "button", "checkbox", "radiogroup"):
        out.append(f"caption=Control {i}")
    if kind in ("listbox", "combobox", "radiogroup"):
        out += [f"line=Item {j}" for j in range(3)]
    if kind == "spinedit":
        out += ["minvalue=1", "maxvalue=99", "value=5"]
for s in range(100):
    out += ["control=script", f"name=Script{s}", "line=Assign(v01,\"0\")", "line=Label(Top)",
            "line=Increment(v01,\"1\")", "line=GoToIf(v01,<,number,\"10\",Top)"]
sys.stdout.write("\r\n".join(out) + "\r\n")
