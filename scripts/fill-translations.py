"""Fills the unfinished translations of a Qt .ts file from a table.

usage: fill-translations.py FILE.ts TABLE.tsv
TABLE.tsv: context<TAB>source<TAB>translation, one a line; "\\n" stands for a line break.
Texts the table does not hold stay as they are; the count of those still unfinished is printed.
"""
import sys
import xml.etree.ElementTree as ET


def unescape(text):
    return text.replace("\\n", "\n")


def main():
    ts_path, table_path = sys.argv[1], sys.argv[2]
    table = {}
    with open(table_path, encoding="utf-8") as table_file:
        for number, line in enumerate(table_file, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3:
                sys.exit(f"{table_path}:{number}: want context, source, translation")
            table[(parts[0], unescape(parts[1]))] = unescape(parts[2])

    tree = ET.parse(ts_path)
    unfinished = 0
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            english = table.get((name, message.findtext("source")))
            if english is not None:
                translation.text = english
                translation.attrib.pop("type", None)
            elif translation.get("type") == "unfinished" or not translation.text:
                unfinished += 1
    with open(ts_path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding="utf-8", xml_declaration=False)
        out.write(b"\n")
    print(f"{ts_path}: {unfinished} unfinished")


if __name__ == "__main__":
    main()
