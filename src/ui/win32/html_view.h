// Shows installation notes and license texts over a dialog's text control. For
// now the text is shown as plain text in the control itself.
#pragma once
#include <windows.h>

class HtmlView {
public:
    HtmlView() : window_(nullptr) {}
    ~HtmlView() {}

    // Shows text over host; the caller keeps the text.
    void Show(HINSTANCE instance, HWND host, const char* text);
    // Removes the viewer so that the host control is seen again.
    void CloseView();

private:
    HWND window_;
};
