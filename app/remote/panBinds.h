#pragma once
// The binds panel: the floating panel that lists the buses offered for binding
// (global buses whose Set Bus module has "add to binds list" on, and the buses
// other computers share), one value item per bus showing its value and
// flashing when it is written. Every engine block it refreshes its items and,
// while enabled, makes the controls bound to a bus follow it.
//
// Threads: the rebuild (bus-list notification, reorganisation), ordering,
// renaming and colour changes run on the main thread; Process runs inside the
// engine block. The item list is swapped whole under FItemsLock, so a block
// never walks an item that a rebuild frees: items go at the end of a rebuild,
// after the block has let the list go.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "controls/standard/uFader.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuRemotePanel;

// One listed bus: a value control that mirrors channel 0 of its bus.
class TuItemBinding : public TuFader {
  public:
    using TuFader::TuFader;
    // A text field, a colour value or a float slider by bus type.
    static TuItemBinding* CreateBindFader(TuComponent* AOwner, const std::string& Capt, TBusType AType);

    // Renames the bus of its Set Bus module (the in-place editor's text).
    void doSetTextProc(const std::string& AText);
    // Also the bind colour of the bus's module, when it has one.
    void SetQuickColor(TAlphaColor Col) override;

    // Its bus in the global table, -1 until found (the block looks it up again).
    std::atomic<int32_t> VarIndex{-1};
    bool Marked = false;   // still listed, during a rebuild
};

class TuBindsPanel : public TuPanel {
  public:
    TuBindsPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuBindsPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void doReorganize(bool AForce) override;
    using TuPanel::doReorganize;

    // Engine block: the items follow their buses; then, while enabled, the
    // bus binds of ARemote (the process's remote panel when null).
    void Process(TuRemotePanel* ARemote = nullptr);
    void ProcessBinding();
    // Main thread: the items made again from the bus table.
    void UpdateBusesNames();
    void SortBindingItems();
    void ReorderChilds();

    // A copy of the item list (main thread).
    std::vector<TuItemBinding*> Items() const;

  private:
    mutable std::mutex FItemsLock;
    std::vector<TuItemBinding*> BindingItemsList;
    bool FRebuilding = false;
};

} // namespace tarvo
