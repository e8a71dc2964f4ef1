#include "ui/win32/side_picture.h"

#include "base/sfx_session.h"

bool DrawSidePicture(LPARAM drawItem) {
    // The picture is the dialogs' only owner-drawn static control.
    const DRAWITEMSTRUCT* item = (const DRAWITEMSTRUCT*)drawItem;
    if (item->CtlType != ODT_STATIC) return false;
    HBITMAP picture = (HBITMAP)g_session.dialogBitmap;
    BITMAP size;
    if (picture == nullptr || GetObjectA(picture, sizeof(size), &size) == 0) return true;
    HDC source = CreateCompatibleDC(item->hDC);
    if (source == nullptr) return true;
    HGDIOBJ old = SelectObject(source, picture);
    // Halftone keeps a reduced picture sharp and an enlarged one smooth.
    SetStretchBltMode(item->hDC, HALFTONE);
    SetBrushOrgEx(item->hDC, 0, 0, nullptr);
    // In a right-to-left dialog the frame moves, the picture is not mirrored.
    const RECT& r = item->rcItem;
    StretchBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, size.bmWidth,
               size.bmHeight, SRCCOPY | NOMIRRORBITMAP);
    SelectObject(source, old);
    DeleteDC(source);
    return true;
}
