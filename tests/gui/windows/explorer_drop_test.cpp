// Files and folders dragged from Explorer onto kavrel95's main window: Explorer's drag is
// OLE's (DoDragDrop) with the files as CF_HDROP, which this test offers the same way, with
// the pointer over the window. The window takes them as it takes every drop: files with a
// photo's extension directly, folders by a scan, nothing else.
#include "platform/win32/windows_header.h"

// After windows.h, which they need.
#include <ole2.h>
#include <shlobj.h>

#include <QLabel>
#include <QListWidget>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/windows/windows_fixture.h"

namespace kavrel::testing {
namespace {

// The minimal COM object: one interface besides IUnknown, counted references.
template <typename Interface>
class ComObject : public Interface {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (id == IID_IUnknown || id == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

constexpr FORMATETC kFileList{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

// The dragged items as Explorer offers them: a DROPFILES list of wide path names.
class DraggedFiles final : public ComObject<IDataObject> {
 public:
  explicit DraggedFiles(const std::vector<std::wstring>& paths) {
    std::wstring names;
    for (const std::wstring& path : paths) names += path + L'\0';
    names += L'\0';
    bytes_.resize(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    auto* header = reinterpret_cast<DROPFILES*>(bytes_.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(bytes_.data() + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  }

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    const HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(::GlobalLock(copy), bytes_.data(), bytes_.size());
    ::GlobalUnlock(copy);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format != nullptr && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL)
               ? S_OK
               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC offered = kFileList;
    return ::SHCreateStdEnumFmtEtc(1, &offered, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  std::vector<char> bytes_;
};

// The user's hand: holds the items over the target for a few of OLE's looks at the drag,
// then lets go.
class LettingGo final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
    if (escape) return DRAGDROP_S_CANCEL;
    return ++looks_ < kLooksBeforeDrop ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  static constexpr int kLooksBeforeDrop = 4;
  int looks_ = 0;
};

class ExplorerDropTest : public WindowsProgramTest {
 protected:
  std::wstring Item(const std::string& name) {
    return std::filesystem::path(folder_ / name).wstring();
  }
  void Photo(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(folder_ / name).parent_path());
    WriteFile(folder_ / name, std::vector<std::uint8_t>(50, 0x42));
  }
  QStringList Entries() {
    QStringList entries;
    auto* list = Find<QListWidget>(Main(), "InputList");
    for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text());
    return entries;
  }
  // Drags `items` from the pointer's place over the main window and drops them there; the
  // drop's effect.
  DWORD DragOntoTheMainWindow(const std::vector<std::wstring>& items) {
    RECT window{};
    ::GetWindowRect(Handle(Main()), &window);
    ::SetCursorPos((window.left + window.right) / 2, (window.top + window.bottom) / 2);
    auto* data = new DraggedFiles(items);
    auto* hand = new LettingGo;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT dragged = ::DoDragDrop(data, hand, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    data->Release();
    hand->Release();
    EXPECT_EQ(dragged, DRAGDROP_S_DROP);
    return effect;
  }
};

TEST_F(ExplorerDropTest, FilesAndFoldersFromExplorerAreAddedAsDesigned) {
  Photo("a.jpg");
  Photo("b.JPEG");
  Photo("album\\c.jpg");
  Photo("album\\notes.txt");
  Photo("readme.txt");
  const DWORD effect =
      DragOntoTheMainWindow({Item("a.jpg"), Item("album"), Item("readme.txt"), Item("b.JPEG")});
  EXPECT_NE(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  ASSERT_TRUE(WaitUntil([&] { return Entries().size() == 3; }))
      << Entries().join(u'|').toStdString();
  // The list shows the paths as Windows writes them, in the order of the drop.
  EXPECT_EQ(Entries(), (QStringList{QString::fromStdString(folder_ / "a.jpg"),
                                    QString::fromStdString(folder_ / "album\\c.jpg"),
                                    QString::fromStdString(folder_ / "b.JPEG")}));
  EXPECT_EQ(Main().StatusText(), QStringLiteral("Ready"));
  EXPECT_EQ(Find<QLabel>(Main(), "StatusPanel1")->text(),
            QStringLiteral("3 files to process (150 bytes)"));
}

}  // namespace
}  // namespace kavrel::testing
