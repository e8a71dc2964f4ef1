// Shows installation notes and license texts as HTML in the system's web browser
// control, placed over a dialog's text control. Without a browser the text control
// shows the text converted to plain text.
#pragma once
#include <windows.h>

class BrowserSite;
struct IWebBrowser2;

class HtmlView {
public:
    HtmlView();
    ~HtmlView();

    // Shows text over host; the caller keeps the text.
    void Show(HINSTANCE instance, HWND host, const char* text);
    // Removes the viewer so that the host control is seen again.
    void CloseView();

private:
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateBrowser(HWND window);
    void LoadDocument(const char* text);
    void DestroyBrowser();
    void ShowPlainText(HWND host, const char* text);

    HINSTANCE instance_;
    HWND window_;
    BrowserSite* site_;
    IWebBrowser2* browser_;
    const char* text_;
    bool oleInitialised_;
    bool loaded_;
};
