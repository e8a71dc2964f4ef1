/*
 * Shows text in an embedded browser over a host control, or falls back to plain text in the host.
 * Show creates a child window and passes this as the creation parameter. WM_NCCREATE stores it,
 * and WM_CREATE calls CreateBrowser, which embeds the browser through a BrowserSite and calls
 * LoadDocument. LoadDocument composes the HTML, converts it when UseUtf8 allows, and streams it
 * into about:blank. All of this happens inside CreateWindowExA, so Show reads loaded_ afterwards
 * to decide whether to keep the viewer. WM_DESTROY releases the browser and its site.
 */
#include "ui/win32/html_view.h"

#include <exdisp.h>
#include <ole2.h>
#include <commctrl.h>
#include <stdlib.h>
#include <string.h>

#include "platform/disk_file.h"
#include "ui/html_text.h"
#include "ui/win32/html_document.h"
#include "ui/win32/browser_site.h"

namespace {
const char kClassName[] = "KezHtmlClassName";
// The longest WaitAndLoad waits for the document of about:blank, in milliseconds.
const DWORD kDocumentWaitMs = 10000;

// The class of the browser's HTML document. When it cannot be loaded the browser
// would only be waited for in vain.
const CLSID kHtmlDocumentClass = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// Creates the document class in process and releases it at once; only the success matters.
bool HtmlEngineAvailable() {
    IUnknown* document = nullptr;
    if (FAILED(CoCreateInstance(kHtmlDocumentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&document)) ||
        document == nullptr)
        return false;
    document->Release();
    return true;
}

// Every use sizes its block with this, including the room TextToHtml and ConvertDocumentToUtf8
// need. A 100-character text gives 100 * 6 + 256 = 856 bytes.
size_t DocumentSize(const char* text) { return strlen(text) * 6 + 256; }

bool UseUtf8() {
    OSVERSIONINFOA version;
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version)) return true;
    // Only the 9x platform with a build below 1998 uses ANSI. A failed version query counts as
    // UTF-8.
    return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && (version.dwBuildNumber & 0xFFFF) < 1998);
}

// Waits for the document of about:blank, then loads the stream into it.
bool WaitAndLoad(IWebBrowser2* browser, IStream* stream) {
    DWORD start = GetTickCount();
    IDispatch* document = nullptr;
    // Messages are pumped while waiting so that the navigation can progress. A call that fails, or
    // succeeds with null, keeps the loop going.
    while (FAILED(browser->get_Document(&document)) || document == nullptr) {
        document = nullptr;
        // Unsigned subtraction keeps the elapsed time right when GetTickCount wraps.
        if (GetTickCount() - start > kDocumentWaitMs) break;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            // Sleep until something arrives instead of spinning.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    if (document == nullptr) return false;
    bool loaded = false;
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, (void**)&persist)) && persist != nullptr) {
        // The document is reset with InitNew before the stream is loaded; loaded is true only when
        // both succeed.
        if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
        persist->Release();
    }
    document->Release();
    return loaded;
}
}  // namespace

HtmlView::HtmlView()
    : instance_(nullptr), window_(nullptr), site_(nullptr), browser_(nullptr), text_(nullptr),
      oleInitialised_(false), loaded_(false) {}

// Balances the single OleInitialize that Show makes for this object.
HtmlView::~HtmlView() {
    if (oleInitialised_) OleUninitialize();
}

void HtmlView::Show(HINSTANCE instance, HWND host, const char* text) {
    if (!oleInitialised_) {
        OleInitialize(nullptr);
        oleInitialised_ = true;
    }
    // Set again only by LoadDocument, which runs during CreateWindowExA below.
    loaded_ = false;
    // The host is hidden while the viewer is tried, and shown again on the fallback path.
    ShowWindow(host, SW_HIDE);

    WNDCLASSEXA windowClass;
    memset(&windowClass, 0, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassExA(&windowClass);  // fails harmlessly when registered before
    instance_ = instance;
    text_ = text;

    HWND parent = GetParent(host);
    RECT r;
    GetWindowRect(host, &r);
    // Converts the host's screen rectangle to the parent's client coordinates. The viewer sits
    // over it, two pixels narrower.
    MapWindowPoints(nullptr, parent, (POINT*)&r, 2);

    // Destroying the old viewer sends WM_DESTROY, which releases its browser before a new one is
    // made.
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
    // this becomes lpCreateParams. WindowProc stores it on WM_NCCREATE and can therefore call
    // CreateBrowser on WM_CREATE.
    HWND window = CreateWindowExA(0, kClassName, nullptr, WS_CHILD, r.left + 1, r.top, r.right - r.left - 2,
                                  r.bottom - r.top, parent, nullptr, instance_, this);
    // WM_CREATE may have stored it already; the creation result is what counts.
    window_ = window;
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
    // True only when WaitAndLoad loaded the stream during creation; otherwise the viewer is
    // dropped.
    if (loaded_) return;

    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    ShowWindow(host, SW_SHOW);
    ShowPlainText(host, text);
}

void HtmlView::ShowPlainText(HWND host, const char* text) {
    // The copy gets a DocumentSize block so that TextToHtml can grow it in place. Text for which
    // HasEndTag is false is turned into HTML first, so HtmlToText always receives HTML.
    size_t size = DocumentSize(text);
    char* copy = (char*)malloc(size);
    if (copy == nullptr) return;
    memcpy(copy, text, strlen(text) + 1);
    if (!HasEndTag(copy)) TextToHtml(copy, size);
    char* plain = HtmlToText(copy);
    free(copy);
    if (plain == nullptr) return;
    SetWindowTextA(host, plain);
    free(plain);
}

// Destroying the window releases the browser through WM_DESTROY. Making the host visible is left
// to the caller.
void HtmlView::CloseView() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

LRESULT CALLBACK HtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Zero until WM_NCCREATE stores the pointer, so earlier messages see a null view and only
    // reach DefWindowProcA.
    HtmlView* view = (HtmlView*)GetWindowLongPtrA(window, GWLP_USERDATA);
    switch (message) {
        case WM_NCCREATE:
            SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCTA*)lParam)->lpCreateParams);
            break;
        case WM_CREATE:
            if (view != nullptr) view->CreateBrowser(window);
            break;
        case WM_DESTROY:
            if (view != nullptr) view->DestroyBrowser();
            break;
        case WM_SIZE:
            if (view != nullptr && view->site_ != nullptr) {
                BrowserSite* site = view->site_;
                // position follows the client size and is also the rectangle the DoVerb calls
                // used.
                SetRect(&site->position, 0, 0, LOWORD(lParam), HIWORD(lParam));
                IOleInPlaceObject* inPlace = nullptr;
                if (site->browserObject != nullptr &&
                    SUCCEEDED(site->browserObject->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace)) &&
                    inPlace != nullptr) {
                    inPlace->SetObjectRects(&site->position, &site->position);
                    inPlace->Release();
                }
            }
            break;
    }
    // Every message, WM_NCCREATE included, also goes to DefWindowProcA.
    return DefWindowProcA(window, message, wParam, lParam);
}

void HtmlView::CreateBrowser(HWND window) {
    int32_t nt = NtMajorVersion();
    // When NtMajorVersion reports 1 to 4 no browser is made, loaded_ stays false and Show falls
    // back to plain text.
    if (nt >= 1 && nt <= 4) return;
    if (!HtmlEngineAvailable()) return;
    // CreateWindowExA has not returned yet, so the handle is recorded here.
    window_ = window;
    site_ = BrowserSite::Create(window);
    if (site_ == nullptr) return;

    CLSID browserClass;
    if (FAILED(CLSIDFromString((LPOLESTR)L"Shell.Explorer", &browserClass))) return;
    if (FAILED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                (void**)&site_->browserObject)) ||
        site_->browserObject == nullptr) {
        // Cleared so that DestroyBrowser never releases a pointer from a failed creation.
        site_->browserObject = nullptr;
        return;
    }
    IUnknown* browserObject = site_->browserObject;
    IOleObject* ole = nullptr;
    if (FAILED(browserObject->QueryInterface(IID_IOleObject, (void**)&ole))) ole = nullptr;
    // The client site is set before InitNew and before activation, which use it.
    if (ole != nullptr) ole->SetClientSite(site_->ClientSite());
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(browserObject->QueryInterface(IID_IPersistStreamInit, (void**)&persist)) && persist != nullptr) {
        persist->InitNew();
        persist->Release();
    }
    if (ole != nullptr) {
        // In order: in-place activation, showing, then UI activation, each within the site's
        // rectangle.
        ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_->ClientSite(), 0, window, &site_->position);
        ole->DoVerb(OLEIVERB_SHOW, nullptr, site_->ClientSite(), 0, window, &site_->position);
        ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_->ClientSite(), 0, window, &site_->position);
        ole->Release();
    }

    // browser_ holds its own reference from QueryInterface; DestroyBrowser releases it before the
    // site's object.
    if (SUCCEEDED(browserObject->QueryInterface(IID_IWebBrowser2, (void**)&browser_)) && browser_ != nullptr)
        browser_->put_Offline((VARIANT_BOOL)1);
    else
        browser_ = nullptr;

    // text_ was set in Show before CreateWindowExA, so it is the text being shown now.
    LoadDocument(text_);
}

void HtmlView::LoadDocument(const char* text) {
    if (browser_ == nullptr || text == nullptr) return;
    BSTR blank = SysAllocString(L"about:blank");
    if (blank == nullptr) return;
    // Navigating to about:blank gives WaitAndLoad a document to load into.
    browser_->Navigate(blank, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(blank);

    size_t size = DocumentSize(text);
    // GPTR memory starts zeroed. CreateStreamOnHGlobal with TRUE frees the block when the stream
    // is released.
    char* block = (char*)GlobalAlloc(GPTR, size);
    if (block == nullptr) return;
    bool utf8 = UseUtf8();
    size_t charset = 0;
    // charset receives an offset into block; the fallback below writes there.
    size_t length = ComposeHtmlDocument(text, utf8, block, size, &charset);

    if (utf8) {
        size_t converted = ConvertDocumentToUtf8(block, size);
        if (converted != 0)
            length = converted;
        else
            block[charset] = '_';  // loaded in the ANSI code page, the declaration voided
    }

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal((HGLOBAL)block, TRUE, &stream)) || stream == nullptr) {
        // Without a stream the block has no owner, so it is freed here.
        GlobalFree((HGLOBAL)block);
        return;
    }
    // Only the document, not the zero bytes after it.
    ULARGE_INTEGER streamSize;
    streamSize.QuadPart = length;
    stream->SetSize(streamSize);
    loaded_ = WaitAndLoad(browser_, stream);
    stream->Release();
}

void HtmlView::DestroyBrowser() {
    // Order matters: the browser interface is released first, then the object is closed, detached
    // from the site and deactivated, and only then are the object and the site released.
    if (browser_ != nullptr) {
        browser_->Release();
        browser_ = nullptr;
    }
    if (site_ == nullptr) return;
    IUnknown* browserObject = site_->browserObject;
    if (browserObject != nullptr) {
        IOleObject* ole = nullptr;
        if (SUCCEEDED(browserObject->QueryInterface(IID_IOleObject, (void**)&ole)) && ole != nullptr) {
            ole->Close(OLECLOSE_NOSAVE);
            ole->SetClientSite(nullptr);
            ole->Release();
        }
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(browserObject->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace)) && inPlace != nullptr) {
            inPlace->UIDeactivate();
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
        // Cleared before the last Release so the site never holds a freed object.
        site_->browserObject = nullptr;
        browserObject->Release();
    }
    site_->Release();
    site_ = nullptr;
}
