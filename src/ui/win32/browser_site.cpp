/*
 * Hosts the embedded browser in hostWindow through one heap object that serves as client site,
 * in-place site, in-place frame and IDispatch. Create builds it on the process heap with one
 * reference. QueryInterface hands out the matching base pointer and adds a reference. The last
 * Release drops the browser control, then destroys and frees the object. Most in-place and frame
 * methods only accept (S_OK) or decline (E_NOTIMPL). GetWindowContext gives the host's client area
 * as the browser's rectangle.
 */
#include "ui/win32/browser_site.h"

#include <new>

// The one reference belongs to the creator, and position starts zeroed.
BrowserSite::BrowserSite(HWND host) : refCount(1), hostWindow(host), browserObject(nullptr), position() {}

BrowserSite* BrowserSite::Create(HWND host) {
    // The memory comes from HeapAlloc, not new, so Release must run the destructor and then call
    // HeapFree; the two must match.
    void* memory = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(BrowserSite));
    if (memory == nullptr) return nullptr;
    return new (memory) BrowserSite(host);
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** result) {
    if (result == nullptr) return E_POINTER;
    // Both IUnknown and IOleClientSite get the same pointer, so every IUnknown query yields one
    // identity, as COM requires.
    if (IsEqualIID(iid, IID_IOleClientSite) || IsEqualIID(iid, IID_IUnknown))
        *result = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceSite))
        *result = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(iid, IID_IOleInPlaceFrame))
        *result = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(iid, IID_IDispatch))
        *result = static_cast<IDispatch*>(this);
    else {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return (ULONG)++refCount; }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
    LONG count = --refCount;
    if (count != 0) return (ULONG)count;
    // The browser pointer is cleared before its Release, so a call back into this site during that
    // release finds no browser.
    if (browserObject != nullptr) {
        IUnknown* browser = browserObject;
        browserObject = nullptr;
        browser->Release();
    }
    // The destructor is called explicitly because the object was built with placement new. No
    // member may be touched after HeapFree.
    this->~BrowserSite();
    HeapFree(GetProcessHeap(), 0, this);
    return 0;
}

STDMETHODIMP BrowserSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetContainer(IOleContainer**) { return E_NOINTERFACE; }
STDMETHODIMP BrowserSite::ShowObject() { return S_OK; }
STDMETHODIMP BrowserSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
    // A destroyed host window gives S_FALSE and leaves *window unset.
    if (!IsWindow(hostWindow)) return S_FALSE;
    *window = hostWindow;
    return S_OK;
}
STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnUIActivate() { return S_OK; }

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT positionOut, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    // The frame pointer handed out counts as a reference, so one is added here. No document window
    // is offered.
    AddRef();
    *document = nullptr;
    RECT client;
    GetClientRect(hostWindow, &client);
    // The position covers the whole client area from the origin. For example, a 640 x 480 client
    // gives 0,0,640,480, and the clip rectangle is the same.
    SetRect(positionOut, 0, 0, client.right - client.left, client.bottom - client.top);
    *clip = *positionOut;
    frameInfo->cb = 20;
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = hostWindow;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

STDMETHODIMP BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
    // Every name is unknown, so the browser gets no ambient properties through this dispatch.
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}
STDMETHODIMP BrowserSite::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}
