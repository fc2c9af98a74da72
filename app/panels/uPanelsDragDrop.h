#pragma once
// Drag and drop on the mixer, the playlist and the direct-to-disk recorder.
// - The mixer takes a rack (a new rack item) and a fader that may join a VCA
//   group (its caption becomes its group, and the group's item appears).
// - The playlist takes a workspace file (a new entry) and a playlist file
//   (it replaces the list, after asking when the list is not empty).
// - An item dropped on another item of the same list takes its place.
// Anything dropped on an item is handled as if dropped on its list. Main
// thread only.
#include "controls/visual/uPanelVisual.h"

namespace tarvo {

class TuDevices_Panel;
class TuDeviceItemPanel;
class TuDirectToDiskPanel;
class TuMixerPanel;
class TuItemMixerPanel;
class TuPlayListPanel;
class TuItemPlayListPanel;

class TuMixerPanelVisual : public TuPanelVisual {
  public:
    explicit TuMixerPanelVisual(TuMixerPanel& AMixer);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuMixerPanel& Mixer;
};

class TuPlayListPanelVisual : public TuPanelVisual {
  public:
    explicit TuPlayListPanelVisual(TuPlayListPanel& AList);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuPlayListPanel& List;
};

// The direct-to-disk recorder takes a rack, the control panel of an audio
// input or output device, and the show switch of one of them (a new row each).
class TuDirectToDiskPanelVisual : public TuPanelVisual {
  public:
    explicit TuDirectToDiskPanelVisual(TuDirectToDiskPanel& APanel);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuDirectToDiskPanel& Recorder;
};

// An item of any of these lists: every drag over it and drop on it goes to its list
// (which reorders the items), and to nothing else.
class TuListItemPanelVisual : public TuPanelVisual {
  public:
    explicit TuListItemPanelVisual(TuPanel& AItem);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;

  private:
    TuControlBaseVisual* ListVisual();
};

// The devices panel takes a device file (one more device) and a device-set
// file (it replaces the devices, after asking). Its columns and items hand
// every drag to it; a double click on an item opens that device.
class TuDevicesPanelVisual : public TuPanelVisual {
  public:
    TuDevicesPanelVisual(TuPanel& AControl, TuDevices_Panel& APanel);
    bool doAcceptDragOver(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void doOnDragDrop(TControl* Sender, const TDragObject& Data, const TPointF& Point) override;
    void DblClick() override;

  private:
    TuDevices_Panel& Devices;
};

// The visuals above join the control visuals (once).
void InstallPanelsDragDrop();

} // namespace tarvo
