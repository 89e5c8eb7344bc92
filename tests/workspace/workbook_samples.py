#!/usr/bin/env python3
"""Workbooks for the invoice workbook tests that the program's own writer cannot make.

  workbook_samples.py openpyxl OUT      an invoice workbook written by openpyxl: numbers,
                                        Booleans and shared strings as another program stores them
  workbook_samples.py KIND IN OUT       IN with one part spoiled: bomb, broken, entity, climb,
                                        lastrow, longtext
"""
import shutil
import sys
import zipfile

HEADER = "header اطلاعات صورت"
BODY = "body اقلام صورت"


def write_openpyxl(out):
    import openpyxl

    wb = openpyxl.Workbook()
    h = wb.active
    h.title = HEADER
    h.append(["id", "sand_box", "TARIKH", "inf_shomare", "tinb", "tprdis", "inp_id", "Tax17", "inf_sharh"])
    h.append(["شاخص فاکتور", "سند باکس", "tarikh", "شماره داخلی", "tinb", "tprdis", "inp_id", "tax17", "شرح"])
    h.append([101, True, "1403/02/01", "X-1", 14000000001, 2500.5, 2, 0.25, "یک ويژه"])
    h.append([102, False, "1403/02/02", 7, None, 12, 1, None, None])
    b = wb.create_sheet(BODY)
    b.append(["header_id", "inf_item", "am", "fee", "vra", "mu_id"])
    b.append(["شاخص فاکتور", "نام", "تعداد", "فی", "درصد", "واحد"])
    b.append([101, "کالا", 3, 1000, 10, 1627])
    b.append([101, "خدمت", 1.5, 250.75, 9, "1628"])
    b.append([102, "دیگر", 2, 5, 0, None])
    for name in ["ins نوع", "status وضعیت"]:
        wb.create_sheet(name)
    wb.save(out)


def rewrite(src, out, change):
    """Copies the archive, handing each entry to `change`, which writes it to the new one."""
    with zipfile.ZipFile(src) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            change(zout, item.filename, zin.read(item.filename))


def spoil(kind, src, out):
    sheet = "xl/worksheets/sheet1.xml"

    def change(zout, name, data):
        if kind == "bomb" and name == sheet:
            # Small in the archive, far larger than the reader takes once expanded.
            with zout.open(name, "w", force_zip64=True) as f:
                f.write(data)
                chunk = b" " * (1 << 20)
                for _ in range(300):
                    f.write(chunk)
            return
        if kind == "broken" and name == sheet:
            data = data[: len(data) // 2]
        elif kind == "entity" and name == sheet:
            decl = b'<!DOCTYPE worksheet [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
            cell = b'<row r="9000"><c r="A9000" t="inlineStr"><is><t>&x;</t></is></c></row>'
            data = data.replace(b"?>", b"?>" + decl, 1).replace(b"</sheetData>", cell + b"</sheetData>", 1)
        elif kind == "lastrow" and name == sheet:
            # A row past the sheet's last one, which would make the import run to it.
            cell = b'<row r="2147483647"><c t="inlineStr"><is><t>9</t></is></c></row>'
            data = data.replace(b"</sheetData>", cell + b"</sheetData>", 1)
        elif kind == "longtext" and name == sheet:
            cell = b'<row r="9000"><c r="B9000" t="inlineStr"><is><t>' + b"x" * 40000 + b"</t></is></c></row>"
            data = data.replace(b"</sheetData>", cell + b"</sheetData>", 1)
        elif kind == "climb" and name == "xl/_rels/workbook.xml.rels":
            data = data.replace(b'Target="worksheets/sheet1.xml"', b'Target="../../../../etc/passwd"')
        zout.writestr(name, data)

    rewrite(src, out, change)


def main():
    if sys.argv[1] == "openpyxl":
        write_openpyxl(sys.argv[2])
    else:
        spoil(sys.argv[1], sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
