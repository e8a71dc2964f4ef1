// The browser's container site, on Windows only: the browser control relies on
// which interface each query returns and on the reference counts.
#ifdef _WIN32
#include <gtest/gtest.h>

#include "ui/win32/browser_site.h"

namespace {

// Stands in for the browser object: counts its releases.
struct FakeBrowser : IUnknown {
    // Counts Release calls; each call returns the new count.
    int releases = 0;
    STDMETHODIMP QueryInterface(REFIID, void** result) override {
        *result = nullptr;
        return E_NOINTERFACE;
    }
    // Returns a fixed value and counts nothing: only releases are checked.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return (ULONG)++releases; }
};

TEST(BrowserSite, QueryInterfaceAnswersForItsFourParts) {
    BrowserSite* site = BrowserSite::Create(nullptr);
    ASSERT_NE(site, nullptr);
    struct Case {
        const IID* iid;
        void* expected;
    } cases[] = {
        {&IID_IUnknown, static_cast<IOleClientSite*>(site)},
        {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
        {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
        {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
        {&IID_IDispatch, static_cast<IDispatch*>(site)},
        {&IID_IOleWindow, nullptr},
        {&IID_IOleInPlaceUIWindow, nullptr},
        {&IID_IOleObject, nullptr},
    };
    // A new site starts at a count of 1.
    LONG expectedCount = 1;
    for (const Case& c : cases) {
        // Preset to a non-null value so the check shows a refused query writes null.
        void* result = (void*)1;
        HRESULT hr = site->QueryInterface(*c.iid, &result);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(hr, c.expected != nullptr ? S_OK : E_NOINTERFACE);
        // Each answered query adds one reference.
        if (c.expected != nullptr) expectedCount++;
        EXPECT_EQ(site->refCount, expectedCount);
    }
    // A null result pointer is refused with E_POINTER.
    EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // The same object behind every part: a release through any of them counts.
    static_cast<IDispatch*>(site)->Release();
    EXPECT_EQ(site->refCount, expectedCount - 1);
    while (site->refCount > 1) site->Release();
    EXPECT_EQ(site->Release(), 0u);
}

TEST(BrowserSite, LastReleaseReleasesTheBrowser) {
    FakeBrowser browser;
    BrowserSite* site = BrowserSite::Create(nullptr);
    ASSERT_NE(site, nullptr);
    // Set directly so the site's last release acts on the fake.
    site->browserObject = &browser;
    EXPECT_EQ(site->AddRef(), 2u);
    EXPECT_EQ(site->Release(), 1u);
    // Releases before the last one leave the browser alone.
    EXPECT_EQ(browser.releases, 0);
    EXPECT_EQ(site->Release(), 0u);
    EXPECT_EQ(browser.releases, 1);
}

TEST(BrowserSite, WindowAndContext) {
    // A message-only window: no display is needed.
    HWND host = CreateWindowExA(0, "STATIC", "", WS_CHILD, 10, 10, 200, 120, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    BrowserSite* site = BrowserSite::Create(host);
    ASSERT_NE(site, nullptr);

    HWND window = nullptr;
    EXPECT_EQ(static_cast<IOleInPlaceFrame*>(site)->GetWindow(&window), S_OK);
    EXPECT_EQ(window, host);

    IOleInPlaceFrame* frame = nullptr;
    // Preset to non-null so the check shows the call writes null for the document.
    IOleInPlaceUIWindow* document = (IOleInPlaceUIWindow*)1;
    RECT position, clip;
    OLEINPLACEFRAMEINFO info;
    EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
    EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
    // The frame comes back with a reference added, so the count is 2 until frame->Release below.
    EXPECT_EQ(site->refCount, 2);
    EXPECT_EQ(document, nullptr);
    RECT client;
    GetClientRect(host, &client);
    EXPECT_EQ(position.right, client.right);
    EXPECT_EQ(position.bottom, client.bottom);
    EXPECT_TRUE(EqualRect(&position, &clip));
    // 20 is the size the site writes in cb.
    EXPECT_EQ(info.cb, 20u);
    EXPECT_EQ(info.hwndFrame, host);
    EXPECT_EQ(info.cAccelEntries, 0u);
    frame->Release();

    DISPID id = 0;
    LPOLESTR name = (LPOLESTR)L"x";
    // The site knows no names: the call fails and sets the id to DISPID_UNKNOWN.
    EXPECT_EQ(site->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);

    // Once the host is gone the site says so and writes nothing.
    DestroyWindow(host);
    // Preset so the check shows GetWindow leaves it untouched and returns S_FALSE.
    window = (HWND)1;
    EXPECT_EQ(site->GetWindow(&window), S_FALSE);
    EXPECT_EQ(window, (HWND)1);
    // The frame's reference was given back, so this last release returns 0.
    EXPECT_EQ(site->Release(), 0u);
}

}  // namespace
#endif
