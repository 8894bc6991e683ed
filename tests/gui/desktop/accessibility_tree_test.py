"""kavrel95 as a screen reader meets it, over the accessibility bus (AT-SPI).

Starts the real program on the desktop of tests/gui/desktop/desktop_session.sh (run with
--session-bus), lists the accessible tree of its main window, and finds every control of
the window's layout by its name and its role, with the states and the caption relations a
screen reader announces. Then works the program as a screen reader user does, through the
accessibility layer only: Add Folder, the folder dialog, Start, and the processing dialog's
progress bar, log and percentage, Close and Exit.

    accessibility_tree_test.py KAVREL95 KAVREL_GEN

Exits 0 when everything is found, 1 at the first thing that is not, 77 (skipped) when the
desktop, the session bus or pyatspi is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIPPED)


if os.environ.get("KAVREL_DESKTOP_MISSING"):
    skip(f"needs an X display with a window manager and a session bus; not installed: "
         f"{os.environ['KAVREL_DESKTOP_MISSING']} (scripts/install-deps installs them)")
if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    skip("needs a display and a session bus: run it through tests/gui/desktop/desktop_session.sh "
         "--session-bus (ctest does)")
try:
    import pyatspi
except ImportError:
    skip("needs python3-pyatspi (scripts/install-deps)")


class Failed(Exception):
    pass


def wait_for(what, find, seconds=20.0):
    """The first true value `find` returns within `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except Exception:  # an object that went away while it was looked at
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failed(f"not found within {seconds:.0f} s: {what}")
        time.sleep(0.1)


def children(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield child


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def name(node):
    return (node.name or "").strip()


def find_all(root, role, wanted):
    return [node for node in descendants(root)
            if node.getRoleName() == role and name(node) == wanted]


def find_one(root, role, wanted):
    found = find_all(root, role, wanted)
    if len(found) != 1:
        raise Failed(f"{len(found)} objects with the role {role!r} and the name {wanted!r}")
    return found[0]


def has_state(node, state):
    return node.getState().contains(state)


def labelled(node):
    """The objects `node` is the label for."""
    targets = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return targets


def press(node):
    actions = node.queryAction()
    for index in range(actions.nActions):
        if actions.getName(index) == "Press":
            actions.doAction(index)
            return
    raise Failed(f"{name(node)!r} cannot be pressed")


def print_tree(node, depth=0):
    states = [s for s, flag in (("disabled", pyatspi.STATE_SENSITIVE),)
              if not has_state(node, flag)]
    print(f"{'  ' * depth}{node.getRoleName()} {node.name!r} {' '.join(states)}".rstrip())
    for child in children(node):
        print_tree(child, depth + 1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == "kavrel95":
            return app
    return None


def top_level(role, wanted):
    app = application()
    if app is None:
        return None
    for window in children(app):
        if window.getRoleName() == role and name(window) == wanted and \
                has_state(window, pyatspi.STATE_SHOWING):
            return window
    return None


# The main window's controls: role, name, and what their states say (None: not looked at).
CONTROLS = [
    # control, role, name, enabled, checked
    ("Input", "panel", "1. Select Input File(s)", True, None),
    ("InputList", "list", "Input files", True, None),
    ("AddFiles", "push button", "Add Files...", True, None),
    ("AddFolder", "push button", "Add Folder...", True, None),
    ("Remove", "push button", "Remove", False, None),
    ("RemoveAll", "push button", "Remove All", False, None),
    ("Preview", "check box", "Preview", True, False),
    ("JPGIcon", "image", "JPG file type", None, None),
    ("KavrelIcon", "image", "Kavrel", None, None),
    ("Output", "panel", "2. Select Output Path", True, None),
    ("OutputPath", "text", "Output path", False, None),
    ("Browse", "push button", "Browse...", False, None),
    ("SameOutput", "check box", "Same as input", True, True),
    ("Settings", "panel", "3. Configure Settings", True, None),
    ("Backup", "check box", "Create Backup Files", True, True),
    ("KeepDate", "check box", "Keep File Dates and Times", True, True),
    ("Overwrite", "check box", "Overwrite Existing Files", True, True),
    ("MoreInfo", "check box", "Display More Information", True, True),
    ("BeepWhenDone", "check box", "Beep When Done", True, False),
    ("IgnoreCorrupt", "radio button", "Ignore corrupt files", True, True),
    ("DeleteCorrupt", "radio button", "Delete corrupt files", True, False),
    ("Start", "push button", "Start", False, None),
    ("Help", "push button", "Help", True, None),
    ("About", "push button", "About", True, None),
    ("ExitButton", "push button", "Exit", True, None),
    ("KavrelLabel", "label", "Kavrel", None, None),
    ("StatusBar", "status bar", "Status", None, None),
    ("StatusPanel0", "label", "Ready", None, None),
    ("StatusPanel1", "label", "0 files to process (0 bytes)", None, None),
]

# The captions and the values they label: a caption names its value, and the value is heard
# under its caption ("File Name: photo.jpg"; the caption alone while empty).
CAPTIONS = [
    ("FileName_", "File Name:", "File_Name"),
    ("FileSize_", "File Size:", "File_Size"),
    ("FileDate_", "File Date:", "File_Date"),
    ("FileTime_", "File Time:", "File_Time"),
]


def check_main_window(window):
    for control, role, wanted, enabled, checked in CONTROLS:
        node = find_one(window, role, wanted)
        if enabled is not None and has_state(node, pyatspi.STATE_SENSITIVE) != enabled:
            raise Failed(f"{control} ({wanted!r}) should be {'en' if enabled else 'dis'}abled")
        if checked is not None and has_state(node, pyatspi.STATE_CHECKED) != checked:
            raise Failed(f"{control} ({wanted!r}) should be {'' if checked else 'un'}checked")
        print(f"found {control}: {role} {wanted!r}")
    for caption, text, value in CAPTIONS:
        found = find_all(window, "label", text)
        captions = [node for node in found if labelled(node)]
        if len(captions) != 1:
            raise Failed(f"{caption} ({text!r}) does not label one value")
        target = labelled(captions[0])[0]
        if target.getRoleName() != "label" or not name(target).startswith(text):
            raise Failed(f"{caption} labels {target.getRoleName()} {name(target)!r}, not {value}")
        print(f"found {caption} and {value}: label {text!r} labels label {name(target)!r}")
    label1 = find_one(window, "label", "Error processing:")
    targets = [name(node) for node in labelled(label1)]
    if targets != ["Ignore corrupt files"]:
        raise Failed(f"Label1 labels {targets}, not the choices")
    print("found Label1: label 'Error processing:' labels 'Ignore corrupt files'")


def run_batch(window, folder):
    press(find_one(window, "push button", "Add Folder..."))
    dialog = wait_for("the folder dialog",
                      lambda: top_level("dialog", "Select Folder to add and click OK"))
    field = wait_for("the folder dialog's name field",
                     lambda: next(node for node in descendants(dialog)
                                  if node.getRoleName() == "text" and
                                  has_state(node, pyatspi.STATE_EDITABLE) and
                                  has_state(node, pyatspi.STATE_FOCUSABLE) and
                                  has_state(node, pyatspi.STATE_SHOWING)))
    field.queryEditableText().setTextContents(folder)
    ok = find_one(dialog, "push button", "OK")
    wait_for("an enabled OK button", lambda: has_state(ok, pyatspi.STATE_SENSITIVE))
    press(ok)
    listed = find_one(window, "list", "Input files")
    wait_for("the photos in the list", lambda: listed.childCount >= 7)
    selected = wait_for("the selected file's name under its caption",
                        lambda: next(name(node) for node in descendants(window)
                                     if node.getRoleName() == "label" and
                                     name(node).startswith("File Name: ")))
    print(f"found File_Name: label {selected!r}")
    start = find_one(window, "push button", "Start")
    wait_for("an enabled Start", lambda: has_state(start, pyatspi.STATE_SENSITIVE))
    press(start)

    process = wait_for("the processing dialog", lambda: top_level("dialog", "Processing files..."))
    close = wait_for("the end of the batch (Close)",
                     lambda: next(iter(find_all(process, "push button", "Close")), None))
    progress = find_one(process, "progress bar", "Progress")
    value = progress.queryValue()
    if not (value.currentValue == value.maximumValue == 7):
        raise Failed(f"the progress bar tells {value.currentValue} of {value.maximumValue}")
    print(f"found TotalProgress: progress bar 'Progress' at {value.currentValue:.0f} of "
          f"{value.maximumValue:.0f}")
    log = find_one(process, "text", "Log")
    text = log.queryText().getText(0, -1)
    if "Processed 7 file(s)" not in text:
        raise Failed(f"the log reads {text!r}")
    print("found Console: text 'Log' reading the summary")
    find_one(process, "label", "Percent completed: 100%")
    print("found Total_Percent: label 'Percent completed: 100%'")
    captions = [node for node in find_all(process, "label", "Processing file:") if labelled(node)]
    if len(captions) != 1 or labelled(captions[0])[0].getRoleName() != "label":
        raise Failed("ProcFile does not label the file's name")
    print("found ProcFile and Proc_File: label 'Processing file:' labels a label")
    press(close)
    wait_for("the main window given back",
             lambda: has_state(find_one(window, "push button", "Exit"), pyatspi.STATE_SENSITIVE))


def main():
    program, generator = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kavrel-a11y-")
    folder = os.path.join(work, "Holiday")
    subprocess.run([generator, "demo", folder], check=True, stdout=subprocess.DEVNULL)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    kavrel95 = subprocess.Popen([program], cwd=work, env=environment)
    try:
        window = wait_for("kavrel95's main window on the accessibility bus",
                          lambda: top_level("frame", "Kavrel 95 v1.9"))
        print_tree(window)
        check_main_window(window)
        run_batch(window, folder)
        press(find_one(window, "push button", "Exit"))
        if kavrel95.wait(timeout=15) != 0:
            raise Failed(f"kavrel95 ended with {kavrel95.returncode}")
        print("kavrel95 ended with 0 after Exit")
        return 0
    except Failed as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        if kavrel95.poll() is None:
            kavrel95.kill()
            kavrel95.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
