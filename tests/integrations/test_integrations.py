"""The file managers' "Remove metadata" actions, each in the format its file manager reads,
validated where a validator exists, and each action's command run as its file manager runs
it on real photos: the photos must be cleaned exactly as kavrel cleans them, and the desktop
notification (a notify-send that records what it is given) must say how many were cleaned
and the first error.

Run by ctest with KAVREL_PROGRAM (kavrel), KAVREL_GEN (kavrel_gen) and KAVREL_SOURCE (the
source tree) set. desktop-file-validate and xmllint come with scripts/install-deps."""

import configparser
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

SOURCE = os.environ["KAVREL_SOURCE"]
INTEGRATIONS = os.path.join(SOURCE, "integrations")
KAVREL = os.environ["KAVREL_PROGRAM"]
INSTALLED_HELPER = "/usr/libexec/kavrel/remove-metadata"


def integration(*parts):
    return os.path.join(INTEGRATIONS, *parts)


def desktop_exec(path, group):
    parser = configparser.RawConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser[group]["Exec"], parser


def read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def thunar_commands(path):
    text = read_text(path)
    return re.findall(r"<command>(.*?)</command>", text)


class Run:
    """A folder of demo photos, a recording notify-send and kavrel on the PATH."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="kavrel-integrations-")
        self.photos = os.path.join(self.folder, "My Photos & more")
        subprocess.run([os.environ["KAVREL_GEN"], "demo", self.photos], check=True,
                       stdout=subprocess.DEVNULL)
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin)
        self.notes = os.path.join(self.folder, "notifications")
        with open(os.path.join(self.bin, "notify-send"), "w") as fake:
            fake.write('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done >> "$KAVREL_NOTES"\n'
                       'printf -- "--\\n" >> "$KAVREL_NOTES"\n')
        os.chmod(os.path.join(self.bin, "notify-send"), 0o755)
        os.symlink(KAVREL, os.path.join(self.bin, "kavrel"))
        self.env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"],
                        KAVREL_NOTES=self.notes)

    def close(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.photos, name)

    def expected(self, name):
        return subprocess.run([KAVREL, "-o", "-", self.path(name)], check=True,
                              stdout=subprocess.PIPE).stdout

    def read(self, name):
        with open(self.path(name), "rb") as source:
            return source.read()

    def notifications(self):
        if not os.path.exists(self.notes):
            return []
        text = read_text(self.notes)
        return [block.strip("\n").split("\n") for block in text.split("--\n") if block.strip()]

    def run_exec(self, line, paths):
        """Runs a desktop-entry Exec line with %F given `paths`, as the file managers do."""
        words = shlex.split(line)
        argv = []
        for word in words:
            if word == "%F":
                argv.extend(paths)
            elif word == INSTALLED_HELPER:
                argv.append(integration("remove-metadata"))
            else:
                argv.append(word)
        return subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class FormatTest(unittest.TestCase):
    def validate(self, path):
        """desktop-file-validate's complaints about `path`, one per line."""
        if shutil.which("desktop-file-validate") is None:
            self.skipTest("no desktop-file-validate (desktop-file-utils)")
        checked = subprocess.run(["desktop-file-validate", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        # Hints are advice (two main categories, say), not faults of the format.
        complaints = [line.split(": ", 1)[1] for line in checked.stdout.splitlines() if line]
        return [line for line in complaints if not line.startswith("hint:")]

    def test_desktop_files_validate(self):
        for path in (integration("thunar", "kavrel-remove-metadata.desktop"),
                     os.path.join(SOURCE, "gui", "org.kavrel.kavrel95.desktop")):
            with self.subTest(path):
                self.assertEqual(self.validate(path), [])

    def test_the_service_menu_validates_but_for_what_kde_adds(self):
        # A KDE service menu is a desktop entry of type Service, with the MimeType and Actions
        # keys that freedesktop.org's desktop entry format knows for applications only: those two
        # complaints are the format's, any other would be a fault.
        self.assertEqual(
            self.validate(integration("dolphin", "kavrel-remove-metadata.desktop")),
            ['error: key "MimeType" is present in group "Desktop Entry", but the type is '
             '"Service" while this key is only valid for type "Application"',
             'error: key "Actions" is present in group "Desktop Entry", but the type is '
             '"Service" while this key is only valid for type "Application"'])

    def test_the_desktop_entry_opens_jpeg_files(self):
        line, entry = desktop_exec(os.path.join(SOURCE, "gui", "org.kavrel.kavrel95.desktop"),
                                   "Desktop Entry")
        self.assertEqual(line, "kavrel95 %F")
        self.assertIn("image/jpeg", entry["Desktop Entry"]["MimeType"].split(";"))

    def test_the_dolphin_service_menu_offers_the_action_on_jpeg_files_and_folders(self):
        line, menu = desktop_exec(integration("dolphin", "kavrel-remove-metadata.desktop"),
                                  "Desktop Action removeMetadata")
        self.assertEqual(line, INSTALLED_HELPER + " %F")
        entry = menu["Desktop Entry"]
        self.assertEqual(entry["Type"], "Service")
        self.assertEqual(entry["Actions"], "removeMetadata;")
        self.assertEqual(set(entry["MimeType"].split(";")) - {""},
                         {"image/jpeg", "inode/directory"})
        self.assertEqual(menu["Desktop Action removeMetadata"]["Name"], "Remove metadata")

    def test_the_nemo_action_is_a_keyfile_nemo_reads(self):
        line, action = desktop_exec(integration("nemo", "kavrel-remove-metadata.nemo_action"),
                                    "Nemo Action")
        self.assertEqual(line, INSTALLED_HELPER + " %F")
        fields = action["Nemo Action"]
        self.assertEqual(fields["Name"], "Remove metadata")
        self.assertEqual(fields["Selection"].lower(), "notnone")
        self.assertEqual(set(fields["Mimetypes"].split(";")) - {""},
                         {"image/jpeg", "inode/directory"})

    def test_the_nautilus_extension_compiles(self):
        subprocess.run([sys.executable, "-m", "py_compile",
                        integration("nautilus", "kavrel_remove_metadata.py")], check=True,
                       env=dict(os.environ, PYTHONPYCACHEPREFIX=tempfile.gettempdir()))

    def test_the_thunar_actions_are_well_formed(self):
        if shutil.which("xmllint") is None:
            self.skipTest("no xmllint (libxml2-utils)")
        path = integration("thunar", "uca.xml")
        subprocess.run(["xmllint", "--noout", path], check=True)
        ids = subprocess.run(["xmllint", "--xpath", "//action/unique-id/text()", path],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
        self.assertIn("org.kavrel.remove-metadata.files", ids)
        self.assertIn("org.kavrel.remove-metadata.folders", ids)
        self.assertEqual(thunar_commands(path), [INSTALLED_HELPER + " %F"] * 2)


class ActionTest(unittest.TestCase):
    def setUp(self):
        self.run_ = Run()

    def tearDown(self):
        self.run_.close()

    def commands(self):
        """Each file manager's command for the selection, by name."""
        dolphin, _ = desktop_exec(integration("dolphin", "kavrel-remove-metadata.desktop"),
                                  "Desktop Action removeMetadata")
        nemo, _ = desktop_exec(integration("nemo", "kavrel-remove-metadata.nemo_action"),
                               "Nemo Action")
        sendto, _ = desktop_exec(integration("thunar", "kavrel-remove-metadata.desktop"),
                                 "Desktop Entry")
        thunar = thunar_commands(integration("thunar", "uca.xml"))[0]
        return {"dolphin": dolphin, "nemo": nemo, "thunar send to": sendto, "thunar": thunar}

    def test_each_command_cleans_the_selection_and_notifies(self):
        run = self.run_
        for manager, line in self.commands().items():
            with self.subTest(manager):
                subprocess.run(["rm", "-rf", run.photos], check=True)
                if os.path.exists(run.notes):
                    os.unlink(run.notes)
                subprocess.run([os.environ["KAVREL_GEN"], "demo", run.photos], check=True,
                               stdout=subprocess.DEVNULL)
                expected = run.expected("beach_sunset.jpg")
                done = run.run_exec(line, [run.path("beach_sunset.jpg")])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(run.read("beach_sunset.jpg"), expected)
                removed = os.path.getsize(run.path("beach_sunset.jpg"))
                self.assertEqual(len(run.notifications()), 1)
                note = run.notifications()[0]
                self.assertEqual(note[:2], ["--app-name=Kavrel", "--icon=kavrel95"])
                self.assertEqual(note[2], "Metadata removed")
                self.assertRegex(note[3], r"^1 file: 1 cleaned, 0 already clean, 0 not cleaned; "
                                          r"[0-9]+ bytes removed$")
                self.assertGreater(removed, 0)

    def test_a_folder_with_a_damaged_photo_names_the_first_error(self):
        run = self.run_
        shutil.copyfile(run.path("holiday_broken.jpg"), run.path("also_broken.jpg"))
        expected = run.expected("birthday_cake.jpg")
        done = run.run_exec(self.commands()["dolphin"], [run.photos])
        self.assertEqual(done.returncode, 1)
        self.assertEqual(run.read("birthday_cake.jpg"), expected)
        [note] = run.notifications()
        self.assertEqual(note[2], "Metadata not removed from every file")
        self.assertRegex(note[3], r"^[0-9]+ files: [0-9]+ cleaned, 1 already clean, 2 not cleaned")
        # The folder's name carries an & that the notification shows as it is.
        self.assertIn("My Photos &amp; more/", note[4])
        self.assertRegex(note[4], r"(holiday|also)_broken\.jpg: damaged JPEG, left alone: ")
        self.assertIn("(and 1 more)", note[4])

    def test_without_a_notification_service_the_result_goes_to_standard_error(self):
        run = self.run_
        os.unlink(os.path.join(run.bin, "notify-send"))
        os.symlink(shutil.which("false"), os.path.join(run.bin, "notify-send"))
        done = run.run_exec(self.commands()["nemo"], [run.path("garden_party.jpg")])
        self.assertEqual(done.returncode, 0)
        self.assertRegex(done.stderr.decode(), r"^Metadata removed\n1 file: 1 cleaned")

    def test_the_nautilus_extension_offers_the_action_and_runs_it(self):
        run = self.run_
        module = load_nautilus_extension()
        module.HELPER = integration("remove-metadata")
        provider = module.KavrelRemoveMetadata()
        jpeg = FakeFile(run.path("city_lights.jpg"), "image/jpeg")
        folder = FakeFile(run.photos, directory=True)
        text = FakeFile(run.path("notes.txt"), "text/plain")
        remote = FakeFile("/x.jpg", "image/jpeg", scheme="sftp")
        self.assertEqual(provider.get_file_items([text]), [])
        self.assertEqual(provider.get_file_items([jpeg, remote]), [])
        self.assertEqual(provider.get_background_items(None), [])
        # Nautilus 43 passes the files alone, earlier versions a window first.
        [item] = provider.get_file_items(None, [jpeg, folder])
        expected = run.expected("birthday_cake.jpg")
        self.assertEqual(item.label, "Remove metadata")
        started = []
        real_popen = module.subprocess.Popen

        def popen(argv, **options):
            process = real_popen(argv, env=run.env, **options)
            started.append(process)
            return process

        module.subprocess.Popen = popen
        try:
            item.activate()
        finally:
            module.subprocess.Popen = real_popen
        [process] = started
        self.assertEqual(process.args, [module.HELPER, jpeg.path, folder.path])
        process.wait(timeout=60)
        self.assertEqual(run.read("birthday_cake.jpg"), expected)
        self.assertEqual(run.notifications()[0][2], "Metadata not removed from every file")


class FakeFile:
    """The part of Nautilus.FileInfo the extension uses."""

    def __init__(self, path, mime=None, directory=False, scheme="file"):
        self.path, self.mime, self.directory, self.scheme = path, mime, directory, scheme

    def get_uri_scheme(self):
        return self.scheme

    def is_directory(self):
        return self.directory

    def is_mime_type(self, mime):
        return self.mime == mime

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)


class FakeMenuItem:
    def __init__(self, name, label, tip):
        self.name, self.label, self.tip = name, label, tip
        self.handlers = []

    def connect(self, signal, handler, *data):
        self.handlers.append((signal, handler, data))

    def activate(self):
        for signal, handler, data in self.handlers:
            if signal == "activate":
                handler(self, *data)


def load_nautilus_extension():
    """Imports the extension over a stand-in for gi.repository.Nautilus: the interface it
    implements and the menu item it makes, as nautilus-python gives them."""
    gi = types.ModuleType("gi")
    gi.require_version = lambda name, version: None
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}),
                                                MenuItem=FakeMenuItem)
    gi.repository = repository
    saved = {name: sys.modules.get(name) for name in ("gi", "gi.repository")}
    sys.modules["gi"], sys.modules["gi.repository"] = gi, repository
    try:
        path = integration("nautilus", "kavrel_remove_metadata.py")
        module = types.ModuleType("kavrel_remove_metadata")
        module.__file__ = path
        exec(compile(read_text(path), path, "exec"), module.__dict__)
        return module
    finally:
        for name, value in saved.items():
            if value is None:
                sys.modules.pop(name, None)
            else:
                sys.modules[name] = value


class AddToThunarTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kavrel-thunar-")
        self.system = os.path.join(self.folder, "xdg", "Thunar")
        os.makedirs(self.system)
        with open(os.path.join(self.system, "uca.xml"), "w") as system:
            system.write('<?xml version="1.0" encoding="UTF-8"?>\n<actions><action>'
                         "<icon>utilities-terminal</icon><name>Open Terminal Here</name>"
                         "<unique-id>1-1</unique-id><command>exo-open %f</command>"
                         "<patterns>*</patterns><directories/></action></actions>\n")
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, "home"),
                        XDG_CONFIG_DIRS=os.path.join(self.folder, "xdg"))
        self.user = os.path.join(self.folder, "home", "Thunar", "uca.xml")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def add(self, *arguments):
        return subprocess.run([integration("thunar", "add-to-thunar"), *arguments], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def names(self):
        return re.findall(r"<unique-id>(.*?)</unique-id>", read_text(self.user))

    def test_adding_keeps_thunars_own_actions_and_is_done_once(self):
        for _ in range(2):
            done = self.add()
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(self.names(), ["1-1", "org.kavrel.remove-metadata.files",
                                            "org.kavrel.remove-metadata.folders"])
        if shutil.which("xmllint"):
            subprocess.run(["xmllint", "--noout", self.user], check=True)
        self.assertIn("restart Thunar", done.stdout)

    def test_removing_leaves_the_other_actions(self):
        self.add()
        done = self.add("--remove")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.names(), ["1-1"])

    def test_a_broken_file_is_left_alone(self):
        os.makedirs(os.path.dirname(self.user))
        with open(self.user, "w") as broken:
            broken.write("<actions><action>")
        done = self.add()
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot read", done.stderr)
        self.assertEqual(read_text(self.user), "<actions><action>")

    def test_a_wrong_command_line_is_refused(self):
        self.assertEqual(self.add("--everything").returncode, 2)


if __name__ == "__main__":
    unittest.main()
