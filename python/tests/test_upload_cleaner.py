"""The upload-cleaning example (examples/upload_cleaner.py), served by wsgiref on a free
port and used over HTTP as a browser or curl would: a raw JPEG body and a form upload come
back cleaned exactly as kavrel.clean makes them; a text, a damaged photo, a wrong method and
an empty request get their errors."""

import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import uuid
from wsgiref.simple_server import WSGIRequestHandler, make_server

import kavrel

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import upload_cleaner  # noqa: E402


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *arguments):
        pass


class UploadCleanerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.photos = tempfile.mkdtemp(prefix="kavrel-wsgi-")
        subprocess.run([os.environ.get("KAVREL_GEN", "kavrel_gen"), "demo", cls.photos],
                       check=True, stdout=subprocess.DEVNULL)
        cls.server = make_server("127.0.0.1", 0, upload_cleaner.application,
                                 handler_class=QuietHandler)
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.photos)

    def photo(self, name):
        with open(os.path.join(self.photos, name), "rb") as source:
            return source.read()

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.server_port, timeout=30)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def test_a_jpeg_body_comes_back_cleaned(self):
        data = self.photo("beach_sunset.jpg")
        status, headers, body = self.request("POST", "/clean", data,
                                             {"Content-Type": "image/jpeg"})
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/jpeg")
        self.assertEqual(body, kavrel.clean(data))
        self.assertEqual(int(headers["X-Kavrel-Removed"]), len(data) - len(body))
        self.assertNotIn(b"Orrin Optical", body)

    def test_a_form_upload_comes_back_cleaned(self):
        data = self.photo("birthday_cake.jpg")
        boundary = uuid.uuid4().hex
        form = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n"
                f"--{boundary}\r\nContent-Disposition: form-data; name=\"photo\"; "
                f"filename=\"cake.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n").encode()
        form += data + f"\r\n--{boundary}--\r\n".encode()
        status, _, body = self.request(
            "POST", "/clean", form, {"Content-Type": f"multipart/form-data; boundary={boundary}"})
        self.assertEqual(status, 200)
        self.assertEqual(body, kavrel.clean(data))

    def test_what_cannot_be_cleaned_gets_its_error(self):
        cases = [
            ("text", "POST", "/clean", b"hello", 400, b"not a JPEG file"),
            ("damaged", "POST", "/clean", self.photo("holiday_broken.jpg"), 400,
             b"damaged JPEG, left alone: the APP1 segment"),
            ("empty", "POST", "/clean", b"", 400, b"no photo in the request"),
            ("wrong method", "GET", "/clean", None, 405, b"POST a JPEG file"),
            ("elsewhere", "GET", "/other", None, 404, b"not found"),
        ]
        for name, method, path, data, expected, text in cases:
            with self.subTest(name):
                status, headers, body = self.request(method, path, data,
                                                     {"Content-Type": "image/jpeg"})
                self.assertEqual(status, expected)
                self.assertIn(text, body)
                self.assertTrue(headers["Content-Type"].startswith("text/plain"))

    def test_a_too_large_upload_is_refused_before_it_is_read(self):
        environ = {"REQUEST_METHOD": "POST", "PATH_INFO": "/clean",
                   "CONTENT_LENGTH": str(upload_cleaner.MAX_UPLOAD + 1),
                   "wsgi.input": None}
        answered = []
        body = upload_cleaner.application(environ, lambda status, headers: answered.append(status))
        self.assertEqual(answered, ["413 Content Too Large"])
        self.assertEqual(body, [b"the upload is too large\n"])

    def test_the_form_page(self):
        status, headers, body = self.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b'enctype="multipart/form-data"', body)
        self.assertIn(b'name="photo"', body)


if __name__ == "__main__":
    unittest.main()
