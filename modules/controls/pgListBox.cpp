// The combo box, list box and list of buttons modules.
#include "modules/controls/pgListBox.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "engine/commands/uInternalVars.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {

// Four places start from these items: the list itself, the "comma text" inlet, StrCommaText, and
// LoadData when the saved section has no "LIST" entry.
constexpr const char* DefaultItems = "A,B,C,D";
// The refresh of the outlets, posted to the main thread.
constexpr intptr_t MsgRefreshOutletsId = 0xFA03;

// The second test reads the object, so a pointer to a freed control must already have been set to
// null by ForgetControl.
bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

// Both pointers are compared as TuFader, so F has to be a complete type derived from it; the
// button and switch headers are included for this too.
template <class F> void Forget(const TuFader* AControl, F*& AField) {
    if (AField && static_cast<const TuFader*>(AField) == AControl) AField = nullptr;
}

} // namespace

// Null before CreateControls has run and once the control is destroyed, so callers test the
// result. The cast holds because CreateControls stores nothing but a TuListBox in ControlInform.
TuListBox* TpgControl_Combobox::List() const {
    return Alive(ControlInform) ? static_cast<TuListBox*>(ControlInform) : nullptr;
}

// Asks FindDispItemIndex for the row instead of reading FDispItemIndex, which is brought up to
// date by painting and may lag behind the value.
std::string TpgControl_Combobox::DisplayText() const {
    TuListBox* l = List();
    return l ? l->GetItemLabel(l->FindDispItemIndex()) : std::string();
}

// ---- Construction ----

void TpgControl_Combobox::CreateControls() {
    TuDisplayControl::CreateControls();
    DontNeedProcess = true;
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = LongBoolTrue;
    HasInitWithResetValueOption = true;

    TuListBox* l = TuListBox::CreateComboBox(this, "list " + std::to_string(NewControlNumber()), BestXPos(),
                                             BestYPos(), DefaultItems);
    ControlInform = l;
    l->SetCommaText(DefaultItems);
    // Nothing chosen yet.
    l->EVT->setLen(1);
    // The value is an item index, so 0 would already mean "A"; -1 stands before the first item.
    l->EVT->Pvalue[0] = -1;
    l->SetHeight(20);
    l->HasKeyboardArrowsSettings = LongBoolTrue;
    registerControl(l, true, true, true);
    l->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    SetVirtualParam(l, false);
    SetControlInFormOptions();
    // The caption carries a running control number, so the list is saved under a fixed name that
    // does not change with it.
    l->SavedName = "list";
    CreatePanCtrlCaption(l->GetCaption());

    Text = AddTextInlet(*this, "text", "", true, idListText, TInletReport::None);
    // "text" is a result of the selection: it is written by SetOutletText, cannot be edited and
    // reports nothing back.
    SetTerm(Text, false, true, false);
    Text->SetEditEnabled(false);
    CommaText = AddTextInlet(*this, "comma text", DefaultItems, true, idListCommaText, TInletReport::Posted);
    // SaveData writes this text itself, as "LIST"; saving the inlet as well would store the items
    // twice.
    CommaText->DontNeedSave = LongBoolTrue;
    Previous = AddButtonInlet(*this, "previous", idListPrevious, TInletReport::Posted);
    SetSeparator(Previous, true, "");
    Next = AddButtonInlet(*this, "next", idListNext, TInletReport::Posted);
    CreateRandomizeInlet();
    ResetValue = TuFader::CreateFloatValue(this, "reset value", 2.0f, 0, "", "%.0f");
    ResetValue->EVT->MinMaxNoLimit = LongBoolTrue;
    ResetValue->SavedName = "default val";
    RegisterSettingInlet(*this, ResetValue, false, idResetValueChanged, TInletReport::Direct);
    SetSeparator(ResetValue, true, "");
    CreateResetInlet();
    itemToAdd = AddTextInlet(*this, "item to add", "", false, 0, TInletReport::None);
    SetSeparator(itemToAdd, true, "");
    addItem = AddButtonInlet(*this, "add item", idListAddItem, TInletReport::Direct);
    insertItem = AddButtonInlet(*this, "insert item", idListInsertItem, TInletReport::Direct);
    CreateClear();
    // In the plain combo box these five pointers stay null. CallBack acts on their ids through the
    // list and never through the buttons, so it needs no test for them.
    if (HasEditingInlets()) {
        deleteItem = AddButtonInlet(*this, "delete item", idListDeleteItem, TInletReport::Posted);
        moveUp = AddButtonInlet(*this, "move up", idListMoveUp, TInletReport::Posted);
        moveDown = AddButtonInlet(*this, "move down", idListMoveDown, TInletReport::Posted);
        scrollUp = AddButtonInlet(*this, "scroll up", idListScrollUp, TInletReport::Posted);
        SetSeparator(scrollUp, true, "");
        scrollDown = AddButtonInlet(*this, "scroll down", idListScrollDown, TInletReport::Posted);
    }
    nbElements = TuFader::CreateIntValue(this, "num elements", 2.0f, 0, "");
    nbElements->EVT->MinMaxNoLimit = LongBoolTrue;
    // The count is derived from the list, so it can be read but not typed.
    nbElements->SetEnabled(false);
    registerControl(nbElements, false, true, false);

    l->canBeInCluster = LongBoolTrue;
    CreateEndListControls(false, true);
    AutoSelectDropSwitch = TuSwitch::CreateRightLed(this, "auto select on drop", 2.0f, 0);
    AutoSelectDropSwitch->ModuleSettingsTabName = "tab_mouse";
    // Set without a callback, so the list's own flag does not follow from this line and is set by
    // hand below.
    AutoSelectDropSwitch->SetValueNoCallBack(1);
    AutoSelectDropSwitch->DefaultValue = 1;
    RegisterSettingInlet(*this, AutoSelectDropSwitch, false, idListAutoSelectOnDrop, TInletReport::Direct);
    l->autoSelectOnDropItem = LongBoolTrue;
    StrCommaText = DefaultItems;
}

// A list box is the combo box with its drop-down form switched off: the base call builds the
// control and the inlets, and HasEditingInlets adds the editing buttons on the way. It has to come
// first, because List() is null until then, and the height of 20 it sets is replaced here.
void TpgControl_Listbox::CreateControls() {
    TpgControl_Combobox::CreateControls();
    TuListBox* l = List();
    l->IsComboBox = 0;
    l->SetHeight(76);
}

// Builds on the finished list box, so only the look is changed here; items, inlets and callback
// ids are inherited.
void TpgControl_ListBox_Buttons::CreateControls() {
    TpgControl_Listbox::CreateControls();
    TuListBox* l = List();
    l->showDelimiter = LongBoolTrue;
    l->CaptionHAlignment = 0;
    l->SetWidth(77);
}

// Sets to null the field that points at AControl. A control pointer added to this class needs its
// own line here, or Alive would later read through a stale pointer.
void TpgControl_Combobox::ForgetControl(const TuFader* AControl) {
    TuDisplayControl::ForgetControl(AControl);
    Forget(AControl, Text);
    Forget(AControl, Previous);
    Forget(AControl, Next);
    Forget(AControl, nbElements);
    Forget(AControl, itemToAdd);
    Forget(AControl, insertItem);
    Forget(AControl, addItem);
    Forget(AControl, deleteItem);
    Forget(AControl, scrollUp);
    Forget(AControl, scrollDown);
    Forget(AControl, moveUp);
    Forget(AControl, moveDown);
    Forget(AControl, AutoSelectDropSwitch);
    Forget(AControl, CommaText);
}

void TpgControl_Combobox::CreateSettings() {
    TuDisplayControl::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "edit items", 0);
    // The settings line edits StrCommaText in place and then reports idListEdition, where CallBack
    // passes the text on to the list. LastSetting() means the line just added, so nothing may be
    // added between these statements.
    AddLineCommaText(t, &StrCommaText, "edition", 120, false);
    LastSetting().CallbackID = idListEdition;
    LastSetting().DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
}

// ---- Outlets ----

void TpgControl_Combobox::SetOutletText(TuFader* AOutlet, const std::string& AText) {
    if (!Alive(AOutlet)) return;
    {
        // The guard covers the text alone and is released before the repaint is asked for.
        TModuleEditGuard g(this);
        AOutlet->EVT->SetText(AText);
    }
    AOutlet->NeedUpdate = LongBoolTrue;
    AOutlet->uFullPaint();
}

void TpgControl_Combobox::ShowText() {
    SetOutletText(Text, DisplayText());
}

// Works outwards from the list: its items are the source, and "comma text", StrCommaText, the
// count and "text" are rewritten from them. The count is set without a callback, so a refresh does
// not report itself as a change.
void TpgControl_Combobox::RefreshOutlets() {
    TuListBox* l = List();
    if (!l) return;
    const std::string ct = l->GetCommaText();
    SetOutletText(CommaText, ct);
    StrCommaText = ExpandVariableToken(ct);
    if (Alive(nbElements)) nbElements->SetValueNoCallBack(float(l->Count()));
    ShowText();
}

// ---- Callbacks ----

void TpgControl_Combobox::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuListBox* l = List();
    // Without a living list there is nothing to act on, and only the base class sees the message.
    if (IsDestroyed() || !l) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (LParam == 6 || LParam == 7) {
        // A true result means the refresh was posted; it then comes back through CallBack as
        // MsgRefreshOutletsId.
        if (ApplyOnMainThread(MsgRefreshOutletsId)) return;
        RefreshOutlets();
        return;
    }
    // From here on LParam is 0, so WParam can be read as an inlet id.
    if (LParam != 0) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    // A new selection changes neither the items nor their number, so "text" is the one outlet to
    // renew.
    case ControlInFormTerminal:
        ShowText();
        return;
    case idListPrevious:
    case idListNext:
        if (ApplyOnMainThread(WParam)) return;
        StepItem(WParam == idListNext);
        return;
    case idResetButton:
        l->SetValue(ResetValue->EVT->GetValue(), true);
        return;
    case idResetValueChanged:
        l->DefaultValue = ResetValue->EVT->GetValue();
        return;
    case idListAutoSelectOnDrop:
        l->autoSelectOnDropItem = ToLongBool(AutoSelectDropSwitch->IsOn());
        return;
    case MsgRefreshOutletsId:
        RefreshOutlets();
        return;
    // These ids leave the switch to be handled below, on the main thread and under the guard. A
    // new item edit must be listed in both switches: left out here it goes to the base class, left
    // out below it does nothing.
    case idListCommaText:
    case idListAddItem:
    case idListInsertItem:
    case idListDeleteItem:
    case idListScrollUp:
    case idListScrollDown:
    case idListMoveUp:
    case idListMoveDown:
    case idListEdition:
    case idClearButton:
        break;
    default:
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // The items change on the main thread, between two blocks.
    if (ApplyOnMainThread(WParam)) return;
    // Held for the whole edit. SetOutletText opens another guard on the same module inside it, so
    // the code relies on guards of one module being nestable.
    TModuleEditGuard g(this);
    switch (WParam) {
    case idListCommaText:
        // The list receives the expanded text, while the inlet keeps what was entered, variables
        // included.
        StrCommaText = ExpandVariableToken(CommaText->EVT->GetText());
        l->SetCommaText(StrCommaText);
        if (Alive(nbElements)) nbElements->SetValueNoCallBack(float(l->Count()));
        ShowText();
        RepaintControl();
        break;
    case idListAddItem:
    case idListInsertItem: {
        TuButton* b = WParam == idListAddItem ? addItem : insertItem;
        // The button is released without a callback, so its release is not taken for another
        // press.
        b->SetValueNoCallBack(0);
        const std::string item = itemToAdd->EVT->GetText();
        if (WParam == idListAddItem)
            l->addItem(item, true);
        else
            l->InsertItem(item, true);
        RefreshOutlets();
        break;
    }
    case idListDeleteItem:
        l->ProcessSendToTrash(l);
        break;
    case idListScrollUp:
        l->ScrollUp();
        break;
    case idListScrollDown:
        l->ScrollDown();
        break;
    case idListMoveUp:
        l->MoveItemUp();
        break;
    case idListMoveDown:
        l->MoveItemDown();
        break;
    case idListEdition:
        // An empty text is ignored, so the list cannot be emptied from this setting; "clear" does
        // that.
        if (StrCommaText.empty()) break;
        l->SetCommaText(ExpandVariableToken(StrCommaText));
        SetOutletText(CommaText, StrCommaText);
        if (Alive(nbElements)) nbElements->SetValueNoCallBack(float(l->Count()));
        break;
    case idClearButton:
        l->ClearAllItems();
        SetOutletText(CommaText, "");
        if (Alive(nbElements)) nbElements->SetValueNoCallBack(0);
        RepaintControl();
        SetOutletText(Text, "");
        break;
    default:
        break;
    }
}

void TpgControl_Combobox::StepItem(bool ANext) {
    TuListBox* l = List();
    if (!l) return;
    // The shown row is brought up to date by painting; a choice that came by
    // a wire, unpainted, must not leave the step to start from an older row.
    l->FDispItemIndex = l->FindDispItemIndex();
    if (ANext)
        l->NextItem();
    else
        l->PreviousItem();
    ShowText();
}

void TpgControl_Combobox::ArrowUpKey() {
    TuListBox* l = List();
    // Both flags must be set. Up means the previous item, as rows are numbered downwards.
    if (l && l->KeyboardArrowsEnabled && l->HasKeyboardArrowsSettings) StepItem(false);
}

void TpgControl_Combobox::ArrowDownKey() {
    TuListBox* l = List();
    if (l && l->KeyboardArrowsEnabled && l->HasKeyboardArrowsSettings) StepItem(true);
}

// ---- Saving and presets ----

void TpgControl_Combobox::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuDisplayControl::SaveData(AIniFile, nam);
    std::string ct;
    if (Alive(CommaText)) {
        // The text is copied under the guard and written to the file after its release. If the
        // inlet is gone, "LIST" is written empty.
        TModuleEditGuard g(this);
        ct = CommaText->EVT->GetText();
    }
    AIniFile.WriteString(nam, "LIST", ct);
}

void TpgControl_Combobox::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    StrCommaText = AIniFile.ReadString(nam, "LIST", DefaultItems);
    if (TuListBox* l = List()) {
        TModuleEditGuard g(this);
        // The items go in before the base class loads its part, so that a selection restored there
        // meets the right list. "text" is published again afterwards, since that load may have
        // moved the selection.
        l->SetCommaText(ExpandVariableToken(StrCommaText));
    }
    SetOutletText(CommaText, StrCommaText);
    ShowText();
    TuDisplayControl::LoadData(AIniFile, nam);
    ShowText();
}

void TpgControl_Combobox::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                     int32_t AScope, int32_t AShape) {
    TuDisplayControl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    RepaintControl();
    // A preset can change the selection, so "text" is renewed once the base class has applied it.
    ShowText();
}

void TpgControl_Combobox::ExportMedia(const std::string& Dir) {
    TuDisplayControl::ExportMedia(Dir);
    if (TuListBox* l = List()) l->ExportMedia(Dir);
}

} // namespace tarvo
