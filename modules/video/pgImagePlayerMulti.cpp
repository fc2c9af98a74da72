/*
 * Plays a folder of still images as several layers at once. LoadFolder lists, sorts and decodes
 * the files under LockLoad, and RecomputeLayout divides their count among the layers. Changes of
 * folder, layers, frame or dimmer end as a frame number in CurrentFrameNumberRequest, which
 * ComposerCycle takes on the worker thread and passes to Compose. Compose swaps its two results
 * into atomic pointers and raises frameChanged, and Process puts them on the outlets without
 * taking the lock. Frames must match the start of FilesSL index for index, since Compose finds an
 * image by its file number.
 */
#include "modules/video/pgImagePlayerMulti.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/filelists/uFileCollection.h"
#include "modules/video/pgVideo.h"
#include "primitives/uFramePool.h"
#include "primitives/uImageCodec.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

namespace {

// Given to the controls as CallBackID and received back as WParam in CallBack.
enum : intptr_t { idFolder = 2561, idLayers = 2562, idCurrentFrame = 2563, idDimmer = 2564 };

// ExportMedia spells the same kinds in one comma-separated string, so the two lists have to change
// together.
const char* const ImageExtensions[] = {"png", "jpg", "jpeg", "bmp", "tiff", "ico", "gif", "webp"};

// This order decides which image lands on which frame. Names compare byte by byte, not by number:
// "img10.png" sorts before "img2.png" because '1' is less than '2', so numbered files need leading
// zeros to play in sequence. The casts matter because tolower is undefined for negative char
// values, which the bytes of accented names can be.
bool LessNoCase(const std::string& A, const std::string& B) {
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) < std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

// The thread has to end first: its cycle uses the lock, Frames and the composed frames, and none
// of them may go while a cycle can still run.
TpgVideo_Player_Image_Multi::~TpgVideo_Player_Image_Multi() {
    delete VideoThreader; // joins a running compose
    VideoThreader = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(LockLoad);
        Frames.clear();
        ReleaseComposed();
    }
    if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
}

void TpgVideo_Player_Image_Multi::CreateControls() {
    auto intValue = [this](const char* ACapt, bool AIn, const char* ASymbol = "") {
        TuFader* f = TuFader::CreateIntValue(this, ACapt, 0, 0, ASymbol);
        registerControl(f, AIn, true, true);
        return f;
    };
    videoOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(videoOut, false, true, true);
    SetSeparator(videoOut, true, "video out");
    // Length 0 means no frame on the outlet, the state Process also sets while nothing is
    // composed.
    videoOut->EVT->setLen(0);
    videoPreviewOut = TuFader::CreateBitMapFader(this, "video preview out", 0, 0);
    registerControl(videoPreviewOut, false, true, true);
    videoPreviewOut->EVT->setLen(0);
    CurrentFrameFader = intValue("current frame", true);
    CurrentFrameFader->SetMinMax(0, 0);
    CurrentFrameFader->CallBackID = idCurrentFrame;
    CurrentFrameFader->DirectCallBackProc =
        MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    DimmerFader = TuFader::CreateFloatSlider(this, "dimmer", 0, 0, "%", "%.3f");
    registerControl(DimmerFader, true, true, true);
    DimmerFader->SetMinMax(0, 1);
    DimmerFader->SetValueNoCallBack(1);
    DimmerFader->DefaultValue = 1;
    DimmerFader->CallBackID = idDimmer;
    DimmerFader->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    DirectoryFader = TuFader::CreateDir(this, "folder", "", 0, 0, "");
    registerControl(DirectoryFader, true, false, true);
    SetSeparator(DirectoryFader, true, "settings");
    DirectoryFader->CallBackID = idFolder;
    NumOfLayersFader = intValue("number of layers", true);
    NumOfLayersFader->SetMinMax(1, 64);
    NumOfLayersFader->SetValueNoCallBack(1);
    NumOfLayersFader->DefaultValue = 1;
    NumOfLayersFader->CallBackID = idLayers;
    NumOfFilesFader = intValue("number of files", false);
    NumOfFilesFader->EVT->MinMaxNoLimit = LongBoolTrue;
    NumOfFramesFader = intValue("number of frames", false);
    NumOfFramesFader->EVT->MinMaxNoLimit = LongBoolTrue;
    // Both are derived from the first decoded image by LoadFolder, so they are not saved with the
    // patch.
    for (TuFader** f : {&OutWidthFader, &OutHeightFader}) {
        *f = intValue(f == &OutWidthFader ? "width" : "height", false, "pix");
        (*f)->EVT->MinMaxNoLimit = LongBoolTrue;
        (*f)->DontNeedSave = LongBoolTrue;
    }
    // Made once: a rebuild of the controls keeps the composer (a second one
    // would outlive the module).
    if (!VideoThreader)
        VideoThreader = new TuRealTimeThread(
            "VideoPlayerImageThread", [this](TuRealTimeThread* T) { ComposerCycle(T); }, this,
            uint32_t(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1)), tpMedium);
}

// Only LoadFolder reads the budget, so a new value counts from the next folder load and drops no
// image already decoded.
void TpgVideo_Player_Image_Multi::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "memory", 0);
    AddLineIntegerValue(t, &MemoryBudgetMB, "memory budget", 64, 1 << 20, "MB", 2048);
}

// Clears the member that points to a control about to go. The null tests on the controls in this
// class, and Value, depend on it.
void TpgVideo_Player_Image_Multi::ForgetControl(const TuFader* AControl) {
    for (TuFader** f :
         {&videoOut, &videoPreviewOut, &CurrentFrameFader, &DimmerFader, &DirectoryFader, &NumOfLayersFader,
          &NumOfFilesFader, &NumOfFramesFader, &OutWidthFader, &OutHeightFader})
        if (*f == AControl) *f = nullptr;
    TuModule::ForgetControl(AControl);
}

// Reads a control that may be gone. Callers choose the fallback: the layer count and the dimmer
// pass 1, so without those controls the module still composes one layer at full brightness.
float TpgVideo_Player_Image_Multi::Value(const TuFader* F, float ADefault) const {
    return F ? F->EVT->GetValue() : ADefault;
}

void TpgVideo_Player_Image_Multi::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    TuModule::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    switch (WParam) {
    case idFolder:
        LoadFolder();
        break;
    case idLayers:
        RecomputeLayout();
        break;
    case idCurrentFrame:
    case idDimmer:
        // The dimmer needs no request of its own, because Compose reads it afresh; asking for the
        // current frame again is enough. Quick changes overwrite the same number, so only the
        // latest is composed.
        CurrentFrameNumberRequest = int32_t(std::nearbyint(Value(CurrentFrameFader)));
        if (VideoThreader) VideoThreader->Restart();
        break;
    default:
        break;
    }
}

// Returns a copy, so the caller can walk the list without holding LockLoad.
std::vector<std::string> TpgVideo_Player_Image_Multi::Files() {
    std::lock_guard<std::recursive_mutex> g(LockLoad);
    return FilesSL;
}

// Holds LockLoad from the clearing to the last decoded image. The worker, even if restarted by
// RecomputeLayout halfway, waits in ComposerCycle until the new list is complete. An invalid
// folder leaves the module with no files and a warning.
void TpgVideo_Player_Image_Multi::LoadFolder() {
    std::lock_guard<std::recursive_mutex> g(LockLoad);
    if (NumOfFilesFader) NumOfFilesFader->SetValueNoCallBack(0);
    if (NumOfFramesFader) NumOfFramesFader->SetValueNoCallBack(0);
    FilesSL.clear();
    if (CurrentFrameFader) CurrentFrameFader->SetMinMax(0, 0);
    Frames.clear();
    // The file count was just set to zero, so this call resets NumOfFiles and returns before it
    // requests a frame.
    RecomputeLayout();
    const std::string text = DirectoryFader ? DirectoryFader->EVT->GetText() : "";
    const std::string folder = text.empty() ? "" : uFileRelativeToAbsolute(text);
    if (!folder.empty() && uFileDirExists(folder)) {
        for (const char* ext : ImageExtensions)
            uFileFindAllFilesInDir(folder, std::string("*.") + ext, FilesSL, false, true);
        std::sort(FilesSL.begin(), FilesSL.end(), LessNoCase);
        // Removes exact repeats only; two names that differ in case are different files and both
        // stay.
        FilesSL.erase(std::unique(FilesSL.begin(), FilesSL.end()), FilesSL.end());
    } else
        TraceWarning(GetCaption() + " : " + tarvo::Translate("trace_invalid_path"));
    if (NumOfFilesFader) NumOfFilesFader->SetValueNoCallBack(float(FilesSL.size()));
    // RecomputeLayout takes the file count from the control, so the control has to be filled
    // before this call.
    RecomputeLayout();
    // Decoded up to the memory budget; what does not fit is left out and said.
    const int64_t budget = int64_t(std::max(MemoryBudgetMB, 1)) << 20;
    int64_t used = 0;
    size_t leftOut = 0;
    for (const std::string& f : FilesSL) {
        // Once the budget is closed, the remaining files are only counted for the warning, not
        // decoded.
        if (used > budget) {
            ++leftOut;
            continue;
        }
        auto frame = std::make_unique<TuFrame>(this, 1, 1);
        int32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        std::string error;
        if (!LoadImageFile(f, w, h, pixels, error) || w <= 0 || h <= 0) {
            // The frame is still added below, at 1 x 1. Skipping an unreadable file would shift
            // the later images to other frames and layers.
            frame->LoadFromFile(f); // traces the failure, the frame stays as it was
        } else if (int64_t(w) * h * 4 + used > budget) {
            // Closes the budget for good, even if a smaller image further on would fit, so that
            // Frames has no gaps. With a budget of 64 MB (67108864 bytes) and images of 4000 x
            // 3000, the first takes 48000000 bytes; the second would make 96000000, so it and all
            // later files are left out.
            used = budget + 1;
            ++leftOut;
            continue;
        } else {
            frame->SetSize(w, h);
            CopyPixelsSwapRB(pixels.data(), frame->GetData(), w, h);
        }
        used += int64_t(frame->NbPixels()) * 4;
        Frames.push_back(std::move(frame));
    }
    if (leftOut > 0)
        TraceWarningModule("images left out beyond the memory budget",
                           std::to_string(leftOut) + " of " + std::to_string(FilesSL.size()));
    const bool any = !Frames.empty();
    // This is the size of one layer; the frame on "video out" is wider by the number of layers.
    if (OutWidthFader) OutWidthFader->SetValueNoCallBack(any ? float(Frames[0]->Width()) : 0);
    if (OutHeightFader) OutHeightFader->SetValueNoCallBack(any ? float(Frames[0]->Height()) : 0);
    CurrentFrameNumberRequest = int32_t(std::nearbyint(Value(CurrentFrameFader)));
    if (VideoThreader) VideoThreader->Restart();
}

// Splits the files into equal runs, dropping the remainder: 10 files in 3 layers give 3 frames,
// and the layers start at files 0, 3 and 6. Frame 2 then shows files 2, 5 and 8. The lock is
// re-entrant because LoadFolder calls this while holding it.
void TpgVideo_Player_Image_Multi::RecomputeLayout() {
    std::lock_guard<std::recursive_mutex> g(LockLoad);
    NumOfLayers = int32_t(std::nearbyint(Value(NumOfLayersFader, 1)));
    NumOfFiles = int32_t(std::nearbyint(Value(NumOfFilesFader)));
    if (NumOfLayers < 1 || NumOfFiles < 1) return;
    NumOfFrames = NumOfFiles / NumOfLayers;
    if (NumOfFramesFader) NumOfFramesFader->SetValue(float(NumOfFrames), true);
    if (CurrentFrameFader) CurrentFrameFader->SetMinMax(0, float(NumOfFrames));
    CurrentFrameNumberRequest = int32_t(std::nearbyint(Value(CurrentFrameFader)));
    if (VideoThreader) VideoThreader->Restart();
}

void TpgVideo_Player_Image_Multi::ComposerCycle(TuRealTimeThread* AThread) {
    // The worker is handed its own thread: the member is still being set when it first runs.
    if (AThread) AThread->TimeOut = uint32_t(std::max<int32_t>(VideoPolicy.VideoSpeedMS, 1));
    // A negative number means no request. Testing it before the lock keeps idle cycles from
    // waiting behind a folder load.
    if (CurrentFrameNumberRequest.load() < 0) return;
    // Taken under the lock, so whoever sees the request taken and then takes
    // the lock comes after this compose, never before it.
    std::lock_guard<std::recursive_mutex> g(LockLoad);
    const int32_t n = CurrentFrameNumberRequest.exchange(-1);
    if (n >= 0) Compose(n);
}

// Takes back what Compose published. The pointers become null before the frames are released, so
// Process can no longer pick them up. The caller holds LockLoad, which guards FrameTmp.
void TpgVideo_Player_Image_Multi::ReleaseComposed() {
    TuFramePoolNew* pool = LeasingFramePool();
    for (TuFrame* f : {FrameOut.exchange(nullptr), PreviewFrameOut.exchange(nullptr), FrameTmp})
        if (f && pool) pool->ReleaseFrame(f, this);
    FrameTmp = nullptr;
}

// Builds frame N from one image per layer. Both results are finished privately and published at
// the end; on a failure before that, the previous frames stay on the outlets.
void TpgVideo_Player_Image_Multi::Compose(int32_t N) {
    std::lock_guard<std::recursive_mutex> g(LockLoad);
    TuFramePoolNew* pool = LeasingFramePool();
    if (Frames.empty() || !pool || NumOfLayers < 1) return;
    const float x = Value(DimmerFader, 1);
    if (FrameTmp) pool->ReleaseFrame(FrameTmp, this);
    const int32_t w = Frames[0]->Width(), h = Frames[0]->Height();
    FrameTmp = pool->getNewFramePermanent(this, w, h);
    TuFrame* preview = pool->getNewFramePermanent(this, w, h);
    TuFrame* out = pool->getNewFramePermanent(this, NumOfLayers * w, h);
    if (!FrameTmp || !preview || !out) {
        // These two are known only here and must go back now. FrameTmp is a member, so the next
        // Compose or ReleaseComposed returns it.
        for (TuFrame* f : {preview, out})
            if (f) pool->ReleaseFrame(f, this);
        return;
    }
    preview->Clear(0xFF000000);
    out->Clear(0xFF000000);
    for (int32_t i = 0; i < NumOfLayers; ++i) {
        const int32_t index = N + i * NumOfFrames;
        // A layer without an image stays black. With 12 files in 3 layers, frame 1 uses files 1, 5
        // and 9; if the budget let only 8 images in, the third layer is the black one.
        if (index >= NumOfFiles || index < 0 || index >= int32_t(Frames.size())) continue;
        // Always through the scratch frame of the first image's size, so that a
        // larger image is cut at its layer's edge rather than drawn into the next.
        FrameTmp->Clear(0xFF000000);
        FrameTmp->CopyFrom(Frames[size_t(index)].get());
        // Applied to the scratch copy, so the decoded image keeps its brightness for the next
        // dimmer value.
        FrameTmp->Dimmer = x;
        FrameTmp->ApplyDimmer();
        preview->Add(FrameTmp);
        // With a first image 640 wide, layers 0, 1 and 2 start at x = 0, 640 and 1280.
        out->Concat(i * FrameTmp->Width(), FrameTmp);
    }
    // The dimmer is already in the pixels; any other value here would dim the picture twice.
    preview->Dimmer = out->Dimmer = 1;
    // The new frames replace the old ones whole: the block and the outlets
    // never see a moment without a frame.
    for (TuFrame* f : {PreviewFrameOut.exchange(preview), FrameOut.exchange(out)})
        if (f) pool->ReleaseFrame(f, this);
    // Raised after both swaps, so a Process that sees the flag finds the new frames.
    frameChanged = true;
}

// Refreshes the outlets at the video rate, or at once after a compose. With a video period of 40
// ms and blocks of 10 ms, cptMax is 4: four calls return early and the fifth goes on.
void TpgVideo_Player_Image_Multi::Process() {
    ++cptRefreshOut;
    if (cptMax >= cptRefreshOut && !frameChanged.load()) return;
    const float block = TarvoSettings.BlocDurationMs;
    cptMax = block > 0 ? int32_t(std::nearbyint(float(VideoPolicy.VideoSpeedMS) / block)) : 0;
    cptRefreshOut = 0;
    // Cleared before the pointers are read: a compose that ends in between raises it again, and
    // the next block picks up its frames.
    frameChanged = false;
    TuModuleOwner* patch = Patch();
    TuFrame* out = FrameOut.load();
    TuFrame* preview = PreviewFrameOut.load();
    const bool stopping = patch && patch->GetAboutToStopCoeff() == 1.0f / 3.0f;
    if (videoOut) {
        if (stopping || !out)
            videoOut->EVT->setLen(0);
        else
            videoOut->EVT->SetBitmapPointer(out);
    }
    if (videoPreviewOut) {
        if (stopping || !preview)
            videoPreviewOut->EVT->setLen(0);
        else
            videoPreviewOut->EVT->SetBitmapPointer(preview);
    }
}

// Exports every listed file, including those the memory budget kept from being decoded. The
// temporary collection lives only for this call.
void TpgVideo_Player_Image_Multi::ExportMedia(const std::string& Dir) {
    const std::vector<std::string> files = Files();
    auto list =
        std::make_unique<TuFileCollection>(this, 0, 0, 100, 100, "", "png,jpg,jpeg,bmp,tiff,ico,gif,webp");
    for (const std::string& f : files)
        list->addItem(f);
    list->ExportMedia(Dir);
}

void VideoImagePlayerMultiKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgVideo_Player_Image_Multi>(Out, {603, "TpgVideo_Player_Image_Multi", "Player Image Multi", "Video"});
}

} // namespace tarvo
