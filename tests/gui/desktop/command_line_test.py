"""kavrel95 opens what its command line names, as a file manager's "Open With" or a drop
onto its icon starts it: a folder (scanned), a file by a relative path, a file as a file:
URL. Read over the accessibility bus, as in accessibility_tree_test.py: the input list must
hold exactly those photos once the window shows.

    command_line_test.py KAVREL95 KAVREL_GEN

Exits 0 when the list is right, 1 otherwise, 77 (skipped) without a desktop or pyatspi.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The shared helpers; importing them skips (77) where the desktop or pyatspi is missing.
from accessibility_tree_test import (Failed, children, find_one, name, top_level,  # noqa: E402
                                     wait_for)


def main():
    program, generator = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kavrel-open-")
    folder = os.path.join(work, "Holiday")
    subprocess.run([generator, "demo", folder], check=True, stdout=subprocess.DEVNULL)
    jpegs = sorted(p for p in os.listdir(folder) if p.endswith(".jpg"))
    os.makedirs(os.path.join(work, "more"))
    shutil.copyfile(os.path.join(folder, jpegs[0]), os.path.join(work, "more", "relative.jpg"))
    shutil.copyfile(os.path.join(folder, jpegs[1]), os.path.join(work, "more", "by url.jpg"))
    url = pathlib.Path(work, "more", "by url.jpg").as_uri()
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    kavrel95 = subprocess.Popen([program, folder, "more/relative.jpg", url], cwd=work,
                                env=environment)
    try:
        window = wait_for("kavrel95's main window on the accessibility bus",
                          lambda: top_level("frame", "Kavrel 95 v1.9"))
        listed = find_one(window, "list", "Input files")
        expected = len(jpegs) + 2
        wait_for(f"{expected} photos in the list", lambda: listed.childCount >= expected)
        names = [name(item) for item in children(listed)]
        print(f"the list holds {names}")
        if len(names) != expected:
            raise Failed(f"{len(names)} entries, not {expected}")
        for wanted in ["relative.jpg", "by url.jpg"] + jpegs:
            if not any(entry.endswith(wanted) for entry in names):
                raise Failed(f"{wanted} is not in the list")
        return 0
    except Failed as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        kavrel95.kill()
        kavrel95.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
