"""Nautilus (GNOME Files) extension: "Remove metadata" in the context menu of JPEG files and
folders, which cleans them with kavrel and tells the result as a desktop notification.

Installed into /usr/share/nautilus-python/extensions/, where nautilus-python loads it. The
cleaning itself is the remove-metadata helper's, shared with the other file managers."""

import subprocess

import gi

try:
    gi.require_version("Nautilus", "4.0")  # Nautilus 43 and later
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Nautilus  # noqa: E402

HELPER = "/usr/libexec/kavrel/remove-metadata"


def _local_paths(files):
    """The local paths of the selection when every item is a JPEG file or a folder; None
    otherwise (the action is then not offered)."""
    paths = []
    for item in files:
        if item.get_uri_scheme() != "file":
            return None
        if not (item.is_directory() or item.is_mime_type("image/jpeg")):
            return None
        path = item.get_location().get_path()
        if path is None:
            return None
        paths.append(path)
    return paths or None


class KavrelRemoveMetadata(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *arguments):
        # Nautilus 43 passes the files only; earlier versions the window first.
        paths = _local_paths(arguments[-1])
        if paths is None:
            return []
        item = Nautilus.MenuItem(name="KavrelRemoveMetadata::Selection",
                                 label="Remove metadata",
                                 tip="Remove camera data, GPS positions and other metadata "
                                     "with Kavrel")
        item.connect("activate", self._activate, paths)
        return [item]

    def get_background_items(self, *arguments):
        return []

    def _activate(self, _item, paths):
        # The helper runs on its own and notifies when done; Nautilus does not wait.
        subprocess.Popen([HELPER, *paths], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, start_new_session=True)
