"""kavrel95 ended in the middle of a batch otherwise than by its windows: what a logout, a
`kill`, Ctrl+C or a crash of the display does to the photo being cleaned.

Starts the real program on a display with the accessibility bridge on, adds a folder with
one large photo through the accessibility layer, starts the batch, and at the moment the
cleaned copy appears beside the photo holds the program still (SIGSTOP) and ends it one way:
SIGTERM, SIGHUP, SIGINT, or its X server killed. Let go (SIGCONT), the program must end by
that signal (by exit status 1 once its display is gone), leave the photo byte for byte as it
was, with its time, and no copy beside it. SIGKILL cannot be caught: its copy stays, and the
next batch in that folder must clean the photo and leave no copy either.

    batch_end_test.py KAVREL95 KAVREL_GEN

Run through tests/gui/desktop/desktop_session.sh --session-bus. Exits 0 when every case
holds, 1 at the first that does not, 77 (skipped) without a desktop, a session bus or
pyatspi.
"""

import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_tree_test as a11y  # noqa: E402  (skips as that test does)
from accessibility_tree_test import Failed, descendants, find_all, find_one, has_state, \
    press, wait_for  # noqa: E402

import pyatspi  # noqa: E402

# Large enough that its copy takes a while on any disk: the program is caught in it.
PHOTO_SIZE = 512 * 1024 * 1024


def digest(path):
    hashed = hashlib.sha256()
    with open(path, "rb") as photo:
        while block := photo.read(1 << 22):
            hashed.update(block)
    return hashed.hexdigest()


def make_photo(generator, folder):
    """One camera photo, its image data grown to PHOTO_SIZE (zeros after its end)."""
    made = os.path.join(os.path.dirname(folder), "made")
    subprocess.run([generator, "bench", made, "1"], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(folder)
    photo = os.path.join(folder, "photo.jpg")
    shutil.move(os.path.join(made, os.listdir(made)[0]), photo)
    with open(photo, "r+b") as grown:
        grown.truncate(PHOTO_SIZE)
    return photo


class Display:
    """An X server of the test's own, for the case that kills it."""

    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Failed("Xvfb did not start")
        self.name = f":{number}"

    def kill(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def start_program(program, work, display):
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", DISPLAY=display)
    return subprocess.Popen([program], cwd=work, env=environment)


def application_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "kavrel95" and app.get_process_id() == pid:
            return app
    return None


def window_of(pid, role, title):
    app = application_of(pid)
    if app is None:
        return None
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.getRoleName() == role and \
                a11y.name(window) == title and has_state(window, pyatspi.STATE_SHOWING):
            return window
    return None


def start_batch(pid, folder):
    window = wait_for("kavrel95's main window", lambda: window_of(pid, "frame", "Kavrel 95 v1.9"))
    press(find_one(window, "push button", "Add Folder..."))
    dialog = wait_for("the folder dialog",
                      lambda: window_of(pid, "dialog", "Select Folder to add and click OK"))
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
    start = find_one(window, "push button", "Start")
    wait_for("an enabled Start", lambda: has_state(start, pyatspi.STATE_SENSITIVE))
    press(start)
    return window


def catch_in_copy(program, copy):
    """Holds the program still once the copy exists; False when the program ended first."""
    deadline = time.monotonic() + 30
    while not os.path.exists(copy):
        if program.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.001)
    program.send_signal(signal.SIGSTOP)
    return True


def names(folder):
    return sorted(os.listdir(folder))


def expect_untouched(folder, photo, before):
    left = names(folder)
    if left != ["photo.jpg"]:
        raise Failed(f"the folder holds {left}, not the photo alone")
    stat = os.stat(photo)
    if (stat.st_size, stat.st_mtime_ns) != (before["size"], before["mtime"]):
        raise Failed(f"the photo is {stat.st_size} B of {stat.st_mtime_ns}, not "
                     f"{before['size']} B of {before['mtime']}")
    if digest(photo) != before["digest"]:
        raise Failed("the photo's bytes changed")


def end_case(program_path, generator, work, how, session_display):
    folder = os.path.join(work, how, "Big")
    photo = make_photo(generator, folder)
    stat = os.stat(photo)
    before = {"size": stat.st_size, "mtime": stat.st_mtime_ns, "digest": digest(photo)}
    display = Display(work) if how == "display" else None
    program = start_program(program_path, work, display.name if display else session_display)
    try:
        start_batch(program.pid, folder)
        if not catch_in_copy(program, os.path.join(folder, "photo.TMP")):
            raise Failed("the batch ended before its copy was seen")
        if display:
            display.kill()
            wanted = 1
        else:
            number = getattr(signal, f"SIG{how.upper()}")
            program.send_signal(number)
            wanted = -number
        program.send_signal(signal.SIGCONT)
        ended = program.wait(timeout=60)
        if ended != wanted:
            raise Failed(f"kavrel95 ended with {ended}, not {wanted}")
        expect_untouched(folder, photo, before)
        print(f"{how}: kavrel95 ended with {ended}; the photo is as it was, no copy beside it")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if display and display.server.poll() is None:
            display.kill()


def killed_case(program_path, generator, work, session_display):
    folder = os.path.join(work, "kill", "Big")
    photo = make_photo(generator, folder)
    original = digest(photo)
    copy = os.path.join(folder, "photo.TMP")
    program = start_program(program_path, work, session_display)
    try:
        start_batch(program.pid, folder)
        if not catch_in_copy(program, copy):
            raise Failed("the batch ended before its copy was seen")
        program.send_signal(signal.SIGKILL)
        program.wait(timeout=30)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    left = names(folder)
    if left != ["photo.TMP", "photo.jpg"]:
        raise Failed(f"after SIGKILL the folder holds {left}")
    print(f"kill: SIGKILL left {os.path.getsize(copy)} B of copy beside the photo")

    # The next batch in that folder makes its copy anew and puts it in place.
    program = start_program(program_path, work, session_display)
    try:
        start_batch(program.pid, folder)
        process = wait_for("the processing dialog",
                           lambda: window_of(program.pid, "dialog", "Processing files..."))
        close = wait_for("the end of the batch (Close)",
                         lambda: next(iter(find_all(process, "push button", "Close")), None),
                         seconds=120)
        log = find_one(process, "text", "Log").queryText().getText(0, -1)
        if "1 of them cleaned" not in log:
            raise Failed(f"the second batch's log reads {log!r}")
        press(close)
        window = window_of(program.pid, "frame", "Kavrel 95 v1.9")
        press(wait_for("an enabled Exit", lambda: next(
            node for node in find_all(window, "push button", "Exit")
            if has_state(node, pyatspi.STATE_SENSITIVE))))
        if program.wait(timeout=30) != 0:
            raise Failed(f"kavrel95 ended with {program.returncode} after Exit")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    left = names(folder)
    if left != ["photo.BAK", "photo.jpg"]:
        raise Failed(f"after the next batch the folder holds {left}")
    if digest(os.path.join(folder, "photo.BAK")) != original:
        raise Failed("the backup is not the photo as it was")
    if os.path.getsize(photo) >= PHOTO_SIZE:
        raise Failed("the photo was not cleaned")
    print("kill: the next batch removed the stale copy and cleaned the photo")


def main():
    program, generator = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="kavrel-batch-end-")
    session_display = os.environ["DISPLAY"]
    try:
        for how in ("term", "hup", "int", "display"):
            end_case(program, generator, work, how, session_display)
            shutil.rmtree(os.path.join(work, how))
        killed_case(program, generator, work, session_display)
        return 0
    except Failed as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
