#pragma once
// The display panels of the oscilloscopes:
// - TuOscilloscopePanel: up to eight scrolling traces, a selection ("loop")
//   section, a play cursor, markers and a grid. A module queues normalised
//   values into the channel rings from its processing thread; the visual
//   paints the most recent QueueCount entries of each ring and turns mouse
//   gestures into selection, cursor and marker edits, which reach the module
//   as idModulePanelChanged on the main queue.
// - TuOscilloscopeXYPanel: points (or lines) whose pixel coordinates its
//   module appends to a shared list; the painting draws and empties the list
//   and lets older frames fade into the background (the afterglow).
// - TuDisplayColorArrayPanel: a grid of colour cells read from its owner.
//
// Threads of the trace panel. The queueing thread (the module's processing
// thread) calls QueueBuffer, ApplyBuffersSize and ResizeBufferFromQueue;
// everything else runs on the main thread, painting included. A new ring size
// is built on the main thread (SetBuffersSize) and handed over: the queueing
// thread swaps it in at the start of its next block under theLock (tried,
// else the next block), and the old ring goes back to the main thread to be
// freed. So queueing never meets a reallocation and never allocates. Ring
// cells, the write position and QueueCount are relaxed atomics: a painting may
// show a value one frame late, never a torn one. Everything that reads a ring
// as a whole (the painting of one trace) or swaps it holds theLock.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/uAlignedArray.h"
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuLocker;
class TCanvas;

// Reports of the trace panel to its module, besides idModulePanelChanged.
inline constexpr intptr_t idOscilloscopeFill = 0xFABD0AD;      // refill the panel
inline constexpr intptr_t idOscilloscopeMouseUp = 0xAFF01;     // the mouse was released
inline constexpr int32_t OscilloscopeMaxBuffers = 8;           // channels of a panel
inline constexpr int32_t OscilloscopeMaxMarkers = 511;         // markers of a panel
inline constexpr int32_t OscilloscopeInitialBufferSize = 2048; // entries of a fresh ring

// A ring of display entries with room for Capacity() of them, of which Size()
// are in use. One thread writes (putData), others read whole cells.
class TScopeBuffer {
  public:
    // Size entries in use, room for max(Size, Capacity); all entries 0.
    TScopeBuffer(int32_t ASize, int32_t ACapacity = 0);
    int32_t Size() const { return FSize.load(std::memory_order_relaxed); }
    int32_t Capacity() const { return FCapacity; }
    int32_t WritePos() const { return FWritePos.load(std::memory_order_relaxed); }
    // Appends one entry at the write position. Real-time safe.
    void putData(float v);
    // Appends 1 - (V[i] × Scale - Lo) / (Hi - Lo) for i < Count (through the
    // reciprocal of the range). Real-time safe.
    void putNormalised(const float* V, int32_t Count, float Scale, float Lo, float Hi);
    // The entry at an absolute position: a negative one counts from the end
    // once and is clamped at 0 (so older than the ring reads the first entry),
    // a larger one wraps.
    float GetDataAtPos(int32_t pos) const;
    // Size within the capacity (smaller or equal): the write position to 0,
    // entries kept. False when the size does not fit. Real-time safe.
    bool SetSizeInPlace(int32_t ASize);

  private:
    std::unique_ptr<std::atomic<float>[]> FData;
    int32_t FCapacity = 0;
    std::atomic<int32_t> FSize{0}, FWritePos{0};
};

class TuOscilloscopePanel : public TuModulePanel {
  public:
    // CreateOscilloscopeDataPanel: Nbuff channels (1..8) of 2048 entries.
    TuOscilloscopePanel(TuComponent* AOwner, float L, float T, float W, float H, int32_t Nbuff);
    ~TuOscilloscopePanel() override;
    std::string ClassName() const override { return "TuOscilloscopePanel"; }

    // ---- traces ----
    // Writes 1 - (v - minVal) / (MaxVal - minVal) into ring N (1-based) and
    // counts it; nothing when MaxVal = minVal. Unclamped (the painting clamps).
    // Queueing thread; real-time safe.
    void QueueBuffer(int32_t N, float v, float minVal, float MaxVal);
    // Main thread: a new ring of Size entries (room for ACapacity) for
    // channel N, taken over by the queueing thread's next ApplyBuffersSize.
    void SetBuffersSize(int32_t N, int32_t Size, int32_t ACapacity = 0);
    // Queueing thread, before it queues a block: swaps in the rings that
    // SetBuffersSize built, when theLock is free. True when every waiting
    // ring was taken. Real-time safe (posts the old rings to the main thread).
    bool ApplyBuffersSize();
    // Queueing thread: ring N resized in place to Size (within its room),
    // under theLock when it is free. False when the lock was busy or the size
    // does not fit. Real-time safe.
    bool ResizeBufferFromQueue(int32_t N, int32_t Size);
    // The rings that the queueing thread gave back, freed (main thread).
    void FreeRetiredBuffers();
    // The present ring of channel N (1-based); read it under theLock, or on
    // the queueing thread.
    TScopeBuffer* Buffer(int32_t N) const;
    int32_t GetQueueCount(int32_t N) const {
        return QueueCount[size_t(N - 1)].load(std::memory_order_relaxed);
    }
    void SetQueueCount(int32_t N, int32_t C) {
        QueueCount[size_t(N - 1)].store(C, std::memory_order_relaxed);
    }
    // QueueBuffer of V[0 .. Count - 1] × Scale, then QueueCount[N] held at
    // most at Cap: the audio-rate form of a block. Real-time safe.
    void QueueBlock(int32_t N, const float* V, int32_t Count, float Scale, float minVal, float MaxVal,
                    int32_t Cap);
    // QueueCount[N] := min(QueueCount[N], Cap). Queueing thread.
    void CapQueueCount(int32_t N, int32_t Cap);
    void RequestFill();

    // ---- selection, cursor ----
    void setStartPos(float p, bool needcallBack, bool doRecord);
    void setEndPos(float p, bool needcallBack, bool doRecord);
    void setCursorPos(float p, bool needcallBack);
    // MinLeft + (MaxRight - MinLeft) * p in formatString, then DisplayUnit.
    std::string PosReadout(float p) const;

    // ---- markers ----
    void SetNumMarkers(int32_t N);
    void SetMarkerPos(int32_t N, float p, bool needcallBack);
    void InsertNewMarker(float P); // refused past 511 markers; not sorted here
    void InsertNewMarkerAtCursorPos();
    void DeleteMarker(int32_t idx);
    void SortMarkers();
    void SaveMarkers(TuMemIniFile& AIniFile, const std::string& nam);
    void LoadMarkers(TuMemIniFile& AIniFile, const std::string& nam);
    // The selection, cursor or markers changed: idModulePanelChanged to the module.
    void NotifyChanged();

    // ---- framework ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetSettingsExtension() const override;
    void SetRecordedValue(float X, float Y, float Z) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void EditSettingsCallBackProc() override;
    void CreateSettings() override;
    // What a derived panel draws over the traces (main thread, while painting).
    virtual void PaintOverTraces(TCanvas& /*Canvas*/) {}

    // ---- fields (main thread unless said) ----
    int32_t NbBuffers = 1;
    std::array<TAlphaColor, OscilloscopeMaxBuffers> PixelColor{};
    std::array<TLongBool, OscilloscopeMaxBuffers> FillMode{};
    float PixelSize = 1;
    TAlphaColor LoopColor = 0;
    float FillOpacity = 0.7f;
    TLongBool DrawInvertedSelection = 0, ShowLoop = 0, ShowValue = LongBoolTrue;
    TAlphaColor ValueFontColor = 0;
    TLongBool ShowCursor = LongBoolTrue;
    float CursorWidth = 2;
    TAlphaColor CursorColor = 0, MarkerColor = 0;
    TLongBool IsRangeFader = 0, IsWaveDisplay = 0, AllowMarkers = 0, ShowMarkers = 0;
    TAlphaColor GridColor = 0;
    TLongBool ShowGrid = 0, AutoSortMarkers = LongBoolTrue;
    bool isInteger = false; // for the panel's users
    std::string formatString = "%.2f";
    float FCursorPos = -1, RequestCursorPos = 0;
    float StartPos = 0, EndPos = 1;
    float MIDILoopStPos = 0; // for derived panels
    std::array<std::atomic<int32_t>, OscilloscopeMaxBuffers> QueueCount{};
    float MinLeft = 0, MaxRight = 100;
    std::string DisplayUnit = "%";
    int32_t ZeroPos = 0; // for derived panels
    float LoopSelectWidth = 6;
    TLongBool CanShowCursor = LongBoolTrue, CanShowLoop = 0;
    TDataArray Markers;
    int32_t LengthMarkers = 0;
    float MarkerWidth = 0, MarkerHeight = 10;
    std::string MarkerPosDispVal, LoopStartPosDispVal, LoopEndPosDispVal;
    TuLocker* theLock = nullptr;

  private:
    // Written by the queueing thread under theLock; read by it and, under
    // theLock, by the painting.
    std::array<TScopeBuffer*, OscilloscopeMaxBuffers> FBuffer{};
    // Built by the main thread, taken by the queueing thread.
    std::array<std::atomic<TScopeBuffer*>, OscilloscopeMaxBuffers> FPending{};
    // Given back by the queueing thread, freed by the main thread.
    std::array<std::atomic<TScopeBuffer*>, OscilloscopeMaxBuffers> FRetired{};
    std::atomic<bool> FRetiredPosted{false};
};

// ---- the XY display ----

// One point of the XY display in pixels of its bitmap, (0, 0) top left.
struct TOsciloXYToken {
    int32_t X = 0, Y = 0;
};
// The most points a module keeps waiting for the painting.
inline constexpr int32_t OscilloscopeXYMaxPoints = 8192;
using TOsciloXYTokenList = std::vector<TOsciloXYToken>;

class TuOscilloscopeXYPanel : public TuModulePanel {
  public:
    // CreateOscilloscopeXYPanel.
    TuOscilloscopeXYPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuOscilloscopeXYPanel() override;
    std::string ClassName() const override { return "TuOscilloscopeXYPanel"; }

    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;

    bool AutoClearPixels = true;
    TAlphaColor PixelColor = 0;
    int32_t DrawMode = 0; // 0 points, 1 lines
    TuLocker* Locker = nullptr;
    // The owning module's point list, appended under Locker (room for
    // OscilloscopeXYMaxPoints, made by its owner on the main thread).
    TOsciloXYTokenList* PPixels = nullptr;
    // Opacity of the background laid over the picture at each painting: the
    // larger, the shorter the afterglow. Written on the main thread.
    std::atomic<uint8_t> AlphaMask{22};
};

// ---- the colour-array display ----

// What the colour-array panel reads of the module that owns it, at each
// painting (main thread, while the owner's processing thread may change it).
class TuColorArraySource {
  public:
    virtual int32_t ColorArrayRows() const = 0;      // cells per line (columns)
    virtual int32_t ColorArrayLines() const = 0;     // lines
    virtual int32_t ColorArrayDirection() const = 0; // 0 horizontal, 1 vertical, -1 none chosen
    // Colour k of the array, modulo its length; 0 when it is empty.
    virtual TAlphaColor ColorArrayColor(int32_t k) const = 0;

  protected:
    ~TuColorArraySource() = default;
};

class TuDisplayColorArrayPanel : public TuModulePanel {
  public:
    TuDisplayColorArrayPanel(TuComponent* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuDisplayColorArrayPanel"; }
    void TestAndCreateCtrl() override;
    // The owning module's colours; null when the module provides none.
    TuColorArraySource* Source() const;
};

} // namespace tarvo
