#pragma once
// TuListBox: chooses one text out of a list, as a list of rows or as a combo
// box (IsComboBox). The items are the fader's Listvalue; the value (first
// element of EVT) is the chosen index, -1 for no choice, or the number the
// chosen item maps to: the item "Slow=0.25" shows "Slow" and stands for 0.25
// (uListItems.h). The items are exchanged as comma text (strict: only ","
// separates, blanks belong to the items).
//
// Reports: code 0 when the choice changed, 6 after a list file or dropped
// files replaced the items, 7 after the items were edited.
//
// Threads: the value setters may be called from any thread, like the
// fader's; the items have no lock of their own and change where user actions
// and module messages are handled (ClearAllItemsLocked takes the main audio
// lock for the engine's sake). Saving and loading run on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"

namespace tarvo {

// Command ids of a list box's own CallBack (LParam 0).
inline constexpr intptr_t idListCopyItem = 778232;
inline constexpr intptr_t idListTrashItem = 778233;

// What a list box needs of later subsystems; empty entries skip the step.
struct TListBoxServices {
    // Puts a text on the clipboard; empty: no clipboard service.
    std::function<void(const std::string& AText)> CopyToClipboard;
};
TListBoxServices& ListBoxServices();

class TuListBox : public TuFader {
  public:
    TuListBox(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt);
    ~TuListBox() override;
    const TPublishedProps& PublishedProps() const override;

    // ---- Constructors; C is TuListBox or a class derived from it ----
    template <class C = TuListBox>
    static C* CreateListBox(TuComponent* O, const std::string& Capt, float L, float T, float W, float H,
                            const std::string& St) {
        C* b = new C(O, L, T, W, H, Capt);
        b->InitListBox(W, H, St);
        return b;
    }
    template <class C = TuListBox>
    static C* CreateComboBox(TuComponent* O, const std::string& Capt, float L, float T,
                             const std::string& St) {
        C* b = new C(O, L, T, 160, 14, Capt);
        b->InitComboBox(Capt, St);
        return b;
    }
    // Edits the comma text held in ATarget (the editor panel writes it back); no mapping.
    template <class C = TuListBox>
    static C* CreateCommatextEditor(TuComponent* O, const std::string& Capt, float L, float T, float W,
                                    float H, std::string* ATarget) {
        C* b = new C(O, L, T, W, H, Capt);
        b->InitCommatextEditor(W, H, ATarget);
        return b;
    }
    void InitListBox(float W, float H, const std::string& St);
    void InitComboBox(const std::string& Capt, const std::string& St);
    void InitCommatextEditor(float W, float H, std::string* ATarget);

    // ---- Choice (any thread) ----
    // -1 for an empty or null event, else the value rounded (halves to even).
    int32_t getItemIndex() const;
    // The same of a list box's event E (a block that keeps its list's event).
    static int32_t ItemIndexOf(const TEVT& E);
    // Chooses by value, limited to the list (or -1 with AllowNoChoice); reports.
    void setItemIndex(int32_t value);
    // Stores the limited value without report or paint; true when it changed.
    bool ForceItemIndexNoCallBack(int32_t value);
    // Chooses row n: its mapped number becomes the value (even outside the list).
    void SetDispItemIndex(int32_t n, bool doRecord);
    void SetValue(float value, bool doRecord) override;
    void SetEVTValue(TEVT* PEV) override;
    // Renames the displayed item (reports 7).
    void SetTextValue(const std::string& Avalue) override;
    void SetRecordedValue(float X, float Y, float Z) override;
    void Randomize() override;
    void NextItem();
    void PreviousItem();
    void NextRandomItem();
    std::string GetSelectedText() const;
    int32_t FindItemIndex(const std::string& AItem) const;
    bool ItemExists(const std::string& AItem) const { return FindItemIndex(AItem) >= 0; }
    int32_t GetItemIndexAtYPos(float Y) const;

    // ---- Items (main thread) ----
    int32_t Count() const { return static_cast<int32_t>(Listvalue->size()); }
    const TStringList& Items() const { return *Listvalue; }
    std::string GetCommaText() const;
    // Replaces every item; the value stays and nothing is reported.
    void SetCommaText(const std::string& ct);
    void addItem(const std::string& S, bool ASelect);
    void InsertItem(const std::string& S, bool ASelect);
    // A long text as several items, wrapped to the row width by the visual's
    // measure; without a visual the text is added whole.
    void AddMultiLine(const std::string& S);
    void remItem(int32_t Num);
    void ClearAllItems();
    void ClearAllItemsLocked();
    void RemoveEmptyItems();
    void MoveItemUp();
    void MoveItemDown();
    void MoveItem(int32_t AFrom, int32_t ATo);
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void SubExtAndExtractFilesName();
    void ScrollUp();
    void ScrollDown();
    void AnalyseMappingValues();
    void ProcessImagesList();
    void setImageMode(bool V);
    bool getImageMode() const { return FImageMode != 0; }
    // The text a row shows: the part before the last "=" while mapping is in use.
    std::string GetItemLabel(int32_t i) const;

    int32_t GetMaxIndex() const;
    float GetMappedValue(int32_t i) const;
    int32_t GetDispItemValue() const;
    int32_t FindDispItemIndex() const;

    // ---- Editor, clipboard, commands ----
    void HideEdit();
    void CopyItemToClipboard();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateCommands() override;
    void SetVisible(bool v) override;

    // ---- Saving, list files, look (main thread) ----
    void doSaveData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset) override;
    void doLoadData(TuMemIniFile& AIniFile, const std::string& name, bool AIsPreset) override;
    // A list file: section "LIST", "CNTDISPLAY" and "IDISPLAY_" n. False when it could not be written.
    bool SaveList(const std::string& fname);
    // Appends the items of a list file (empty ones skipped), chooses row 0, reports 6.
    void LoadList(const std::string& fname);
    // Image mode: copies every item's file to Dir/Medias/Images/ and renames
    // the item after a successful copy (unless renaming is disabled); the
    // number of files that could not be copied, each traced.
    int32_t ExportMedia(const std::string& Dir);
    std::string GetSettingsExtension() const override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateBasicDesignSettings() override;

    // ---- Fields ----
    TLongBool FImageMode = 0;
    std::vector<TuBitMap*> imagesList; // image mode: each item's pooled picture, or null
    TRectF SelectedZoneRect{};
    TuControlBase* ListBoxEditor = nullptr;
    TAlphaColor AscColor = 0;
    TAlphaColor ReArrangeSeparatorColor = 0;
    std::function<void(TuListBox*)> onClear;
    std::function<void(TuComponent*)> onAfterDrop;
    // Just before a combo box's pop-up list opens (main thread): its owner
    // may put in the items of now.
    std::function<void(TuListBox*)> onPopupOpening;
    // The row shown chosen again from the pop-up list (main thread): no
    // change reaches the callback then, its owner may still act on it.
    std::function<void(TuListBox*)> onChosenAgain;
    // A file dropped on the list (alone or in a dropped folder): false leaves
    // it out. Unset, every file of the list's extensions joins.
    std::function<bool(const std::string& AFile)> onAcceptFile;
    int32_t FDispItemIndex = 0;
    float maxMappingValue = 0;
    TLongBool UseMapping = 0;
    TLongBool showScroller = 0, showSelector = 0;
    TLongBool DisplayLineNumber = 0, LineNumberStartsBy1 = 0;
    int32_t StartZoneDisplay = 0;
    int32_t nbItemsDisplayCombo = 0;
    int32_t nbItemsDisp = 0;
    TLongBool IsComboBox = 0;
    int32_t CaptionWidthPC = 0;
    TLongBool HideFileNamePath = 0, HideFileNameExt = 0;
    int32_t TextAlignment = 0; // 0 center, 1 left, 2 right
    int32_t DrawArrowMode = 0;
    TLongBool showDelimiter = 0;
    TLongBool AllowNoChoice = 0;
    float ItemHeight = 0;
    TLongBool MinimizedNames = 0;
    TLongBool QuickEditEnabled = 0;
    float ScrollerWidth = 0, ScrollerHeight = 0, minScrollerHeight = 0;
    TLongBool DisableMapping = 0;
    TLongBool StoreByName = 0;
    std::string* CommaTextTarget = nullptr;
    TLongBool DontSaveList = 0;
    int32_t dropfilemode = 0;
    TLongBool CanPrelisten = 0;
    TLongBool filterStretchFileName = 0; // rows show stretched copies by their source name
    std::string extensions;
    int32_t CurrentDragOverIndex = 0;
    TLongBool CanRearrangeOrder = 0, editItemsOnDblClick = 0, dragAsListBoxItem = 0;
    TLongBool autoSelectOnDropItem = 0, clickToCopyClipboard = 0, clickRightToClear = 0;
    // The visual's word wrap for AddMultiLine: the lines of AText at AWidth pixels.
    std::function<std::vector<std::string>(const std::string& AText, float AWidth)> MeasureLines;

  private:
    void ItemsChanged(); // images, mapping, repaint
    void ItemsEdited();  // the same, then report 7
};

// What a list box drags out when it drags an item rather than itself.
class TuItemListBoxObject : public TuComponent {
  public:
    using TuComponent::TuComponent;
    TuListBox* ListBoxParent = nullptr;
    std::string stringValue;
};

} // namespace tarvo
