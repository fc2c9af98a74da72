// TuControlBase: the four user background images, from the image pool or
// loaded by the control itself.
#include <algorithm>
#include <exception>

#include "controls/base/uControlBase.h"
#include "controls/base/uImagePool.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/log/uTrace.h"
#include "primitives/TuBitMap.h"

namespace tarvo {

// A null result sends LoadUserBackGroundBitMap to its own file loading.
TuImagePool* TuControlBase::GetImagePool() const {
    return DontUseImagePool ? nullptr : ImagePool();
}

TuBitMap* TuControlBase::UserBackGroundBitmap(int32_t I) const {
    switch (I) {
    case 1:
        return UserBackGroundBitmap1;
    case 2:
        return UserBackGroundBitmap2;
    case 3:
        return UserBackGroundBitmap3;
    case 4:
        return UserBackGroundBitmap4;
    default:
        return nullptr;
    }
}

// Being in FOwnBitmaps means the control must delete the bitmap. Pool images are not entered here,
// because the control does not own them.
bool TuControlBase::KeepOwnBitmap(TuBitMap* B) {
    if (!B) return false;
    FOwnBitmaps.push_back(B);
    return true;
}

void TuControlBase::FreeOwnBitmaps() {
    for (TuBitMap* b : FOwnBitmaps)
        delete b;
    // Emptying the list keeps a second call from deleting the same bitmaps again.
    FOwnBitmaps.clear();
}

// Only this first image can resize the control, through FitBackGroundSize. The name is stored even
// if the file cannot be loaded, so setting the same name again does not retry.
void TuControlBase::SetUserBackGroundBitmapName1(const std::string& S) {
    if (S == FUserBackGroundBitmapName1) return;
    LoadUserBackGroundBitMap(S, UserBackGroundBitmap1, FitBackGroundSize != 0, true);
    FUserBackGroundBitmapName1 = S;
}

void TuControlBase::SetUserBackGroundBitmapName2(const std::string& S) {
    if (S == FUserBackGroundBitmapName2) return;
    FUserBackGroundBitmapName2 = S;
    LoadUserBackGroundBitMap(S, UserBackGroundBitmap2, false, true);
}

void TuControlBase::SetUserBackGroundBitmapName3(const std::string& S) {
    if (S == FUserBackGroundBitmapName3) return;
    LoadUserBackGroundBitMap(S, UserBackGroundBitmap3, false, true);
    FUserBackGroundBitmapName3 = S;
}

void TuControlBase::SetUserBackGroundBitmapName4(const std::string& S) {
    if (S == FUserBackGroundBitmapName4) return;
    LoadUserBackGroundBitMap(S, UserBackGroundBitmap4, false, true);
    FUserBackGroundBitmapName4 = S;
}

void TuControlBase::LoadUserBackGroundBitMap(const std::string& fname, TuBitMap*& ABitmap, bool fitSize,
                                             bool useImagePool) {
    TuBitMap* previous = ABitmap;
    // Cleared first, so an empty name or a file that is not found leaves the slot without an
    // image.
    ABitmap = nullptr;
    // An image of the control's own that is replaced goes now (main thread:
    // no painter holds it between two paints).
    if (auto it = std::find(FOwnBitmaps.begin(), FOwnBitmaps.end(), previous); it != FOwnBitmaps.end()) {
        FOwnBitmaps.erase(it);
        delete previous;
        // A new bitmap may be allocated at the address just freed. Without this reset the
        // comparison at the end could take it for the old one and skip the resize.
        previous = nullptr;
    }
    if (fname.empty()) return;
    TuImagePool* pool = (!DoNotStoreBackGroundBitmapInPool && useImagePool) ? GetImagePool() : nullptr;
    if (pool) {
        ABitmap = pool->AddImage(fname);
    } else {
        try {
            std::string n = fname;
            // The name is tried as given, then resolved with PatchParent, and last searched for in
            // the Snapshots folder when resolving yields nothing.
            if (!uFileExists(n)) n = TuImagePool::ResolveImageFileName(uFileExtractName(fname), PatchParent);
            if (n.empty())
                n = uFileFindInFolder(uFileExtractName(fname), uFileGetConfigPath() + "/Snapshots");
            if (!n.empty() && uFileExists(n)) {
                ABitmap = new TuBitMap(n);
                KeepOwnBitmap(ABitmap);
            }
        } catch (const std::exception& E) {
            ABitmap = nullptr;
            TraceExceptionObjProcIdent(this, "LoadUserBackGroundBitMap", fname, E);
        }
    }
    // The pool may hand back the image already in use. The control is then left alone, so a size
    // set since the first load survives.
    if (ABitmap && ABitmap != previous && fitSize) {
        SetHeight(static_cast<float>(ABitmap->Height()));
        SetWidth(static_cast<float>(ABitmap->Width()));
    }
}

} // namespace tarvo
