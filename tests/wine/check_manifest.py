#!/usr/bin/env python3
"""Checks application manifests as the Windows programs carry them.

  check_manifest.py NAME=FILE...

Each FILE is the manifest resource of program NAME. It must declare Windows
Vista, 7, 8, 8.1 and 10/11 (supportedOS), system DPI awareness (dpiAware
true, no per-monitor dpiAwareness), the execution level asInvoker without
UI access, and no dependency on Common Controls 6. maskface-results.exe and
maskface-texts.exe (console tools taking file names in any letters), and no other
program, declare UTF-8 as their ANSI code page (activeCodePage): the participant
programs' texts are Windows-1252 and go through the ANSI calls.
Prints the faults and exits non-zero if any. Standard library only.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"

# The programs that take file names with any letters through the ANSI calls.
UTF8_CODE_PAGE_PROGRAMS = {"maskface-results.exe", "maskface-texts.exe"}

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def faults_of(program, data):
    """The faults of the manifest bytes of program (its file name), as sentences."""
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        return ["not well-formed XML: %s" % error]
    if root.tag != ASM_V1 + "assembly" or root.get("manifestVersion") != "1.0":
        return ["the root is %s, not an assembly of manifest version 1.0" % root.tag]
    faults = []

    declared = [e.get("Id", "").lower() for e in
                root.findall(COMPATIBILITY + "compatibility/" + COMPATIBILITY + "application/"
                             + COMPATIBILITY + "supportedOS")]
    for guid, name in SUPPORTED_OS.items():
        if guid not in declared:
            faults.append("%s is not declared (supportedOS %s)" % (name, guid))
    for guid in declared:
        if guid not in SUPPORTED_OS:
            faults.append("unknown supportedOS %s" % guid)

    settings = root.findall(ASM_V3 + "application/" + ASM_V3 + "windowsSettings")
    aware = [e.text.strip().lower() if e.text else "" for s in settings
             for e in s.findall(SETTINGS_2005 + "dpiAware")]
    if aware != ["true"]:
        faults.append("dpiAware is %s, not one \"true\" (system DPI awareness)" % aware)
    if any(s.findall(SETTINGS_2016 + "dpiAwareness") for s in settings):
        faults.append("dpiAwareness is set: the layout is computed once, not per monitor")
    code_pages = [e.text.strip() if e.text else "" for s in settings
                  for e in s.findall(SETTINGS_2019 + "activeCodePage")]
    wanted = ["UTF-8"] if os.path.basename(program) in UTF8_CODE_PAGE_PROGRAMS else []
    if code_pages != wanted:
        faults.append("activeCodePage is %s, not %s" % (code_pages, wanted))

    levels = root.findall(ASM_V3 + "trustInfo/" + ASM_V3 + "security/" + ASM_V3
                          + "requestedPrivileges/" + ASM_V3 + "requestedExecutionLevel")
    if [(e.get("level"), e.get("uiAccess", "false")) for e in levels] != \
            [("asInvoker", "false")]:
        faults.append("requestedExecutionLevel is %s, not one asInvoker without UI access"
                      % [e.attrib for e in levels])

    for identity in root.iter():
        if identity.tag.endswith("}assemblyIdentity") and \
                identity.get("name", "").lower() == "microsoft.windows.common-controls":
            faults.append("it depends on Common Controls %s" % identity.get("version"))
    return faults


def main():
    failed = False
    for argument in sys.argv[1:]:
        name, _, path = argument.partition("=")
        with open(path, "rb") as f:
            faults = faults_of(name, f.read())
        for fault in faults:
            print("%s: %s" % (name, fault))
        failed = failed or bool(faults)
    return 1 if failed or len(sys.argv) < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
