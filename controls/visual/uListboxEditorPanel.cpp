// TuListboxEditorPanel: the items of a list box edited as lines of text.
#include "controls/visual/uListboxEditorPanel.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uControlBaseVisual.h"
#include "controls/visual/uControlUnitRoutines.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// One flag serves all list editors. A key other than Escape in a memo sets it; hiding, closing or
// destroying an editor clears it.
bool gListEditorEditing = false;
constexpr const char* TextFilter = "Text files (*.txt)| *.txt";

// Lines split at line feeds (a carriage return before one goes too); the
// last line is kept even when empty only when the text ends without a feed.
std::vector<std::string> Lines(const std::string& AText) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(AText);
    // "a", a feed, a feed and "b" give three lines with an empty one in the middle. A feed at the
    // very end adds no further line, and an empty text gives no lines.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string Joined(const std::vector<std::string>& ALines) {
    std::string s;
    for (size_t i = 0; i < ALines.size(); ++i)
        s += (i ? "\n" : "") + ALines[i];
    return s;
}

} // namespace

bool ListEditorEditing() {
    return gListEditorEditing;
}

TuListboxEditorPanel::TuListboxEditorPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    FShowCaption = 0;
    SetAlign(TAlignLayout::Client);
    SetShowBorder(false);
    SetBorderWidth(0);
    SetShowHeader(false);
    SetBackColor(Palette(clg3));
    const std::string captions[] = {"ok", tarvo::Translate("cmd_cancel"), tarvo::Translate("cmd_open"),
                                    tarvo::Translate("cmd_save")};
    // Captions, fields and ids run in parallel: button i gets id idApply + i, so the order here
    // must match the order of the id constants.
    TuButton** fields[] = {&btnOK, &btnCancel, &BtnOpen, &BtnSave};
    for (int i = 0; i < 4; ++i) {
        TuButton* b = TuButton::CreateButton(this, captions[i], i == 0 ? 2 : 0, 0, false);
        b->SetVisible(false);
        b->SetWidth(53);
        b->CallBackID = idApply + i;
        b->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
        *fields[i] = b;
    }
}

TuListboxEditorPanel::~TuListboxEditorPanel() {
    // The memo sits on the form and not in this panel, so it does not go with the panel's own
    // controls; Memo owns it.
    Memo.reset();
    gListEditorEditing = false;
}

void TuListboxEditorPanel::SetVisible(bool v) {
    TuPanel::SetVisible(v);
    // The state is read back from the base class and not taken from v, so the memo is filled only
    // if the panel really became visible.
    if (GetVisible())
        FillMemo();
    else
        gListEditorEditing = false;
}

void TuListboxEditorPanel::FillMemo() {
    try {
        TuControlBaseVisual* v = VisualOf(this);
        TForm* form = v ? v->GetTopParentForm() : nullptr;
        // Without a form there is nothing to put the memo on, and without a list nothing to show;
        // ListboxToEdit therefore has to be set before the panel is shown.
        if (!form || !ListboxToEdit) return;
        // The memo belongs to one form. When the panel has moved to another, a new memo replaces
        // the old one, and its text is filled from the items again below.
        if (!Memo || Memo->Parent() != form) {
            Memo = std::make_unique<TMemo>(form);
            Memo->SetFontSize(12);
            Memo->SetFontFamily("Courier New");
            Memo->OnKeyDown = [this](TMemo*, uint16_t& Key, char32_t&, TShiftState) {
                // Closing frees the memo: the close waits for the queue.
                if (Key == vkEscape)
                    PostToControl(*this, qtMain, idCancel, 0);
                else
                    gListEditorEditing = true;
            };
        }
        // The memo is placed in form coordinates, hence the absolute rectangle, while the buttons
        // further down are placed relative to the panel.
        const TRectF r = v->AbsoluteRect();
        // The bottom 18 units are left for the row of buttons.
        const float memoHeight = GetHeight() - 18;
        Memo->SetBounds({r.Left, r.Top, r.Left + FWidth, r.Top + memoHeight});
        // Each filling starts from the list's items, so text typed but not applied is replaced.
        Memo->SetText(Joined(ListboxToEdit->Items()));
        Memo->Show();
        Memo->BringToFront();
        Memo->SetFocus();
        // With buttons 53 wide the left edges are 2, 57, 112 and 167.
        float x = 2;
        for (TuButton* b : {btnOK, btnCancel, BtnOpen, BtnSave}) {
            b->SetTop(memoHeight + 2);
            b->SetLeft(x);
            x += b->FWidth + 2;
        }
    } catch (...) {
    }
}

void TuListboxEditorPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only messages with LParam 0 are commands. Each case returns at once, because applying or
    // cancelling may free this panel.
    if (LParam != 0) return;
    try {
        switch (WParam) {
        case idApply:
            Apply();
            return;
        case idCancel:
            HideEdit();
            return;
        case idOpen:
            LoadFromFile();
            return;
        case idSave:
            SaveToFile();
            return;
        default:
            (void)Sender;
            (void)Msg;
            return;
        }
    } catch (...) {
    }
}

void TuListboxEditorPanel::Apply() {
    if (!ListboxToEdit || !IsLive(ListboxToEdit) || !Memo) return;
    TuListBox& l = *ListboxToEdit;
    *l.Listvalue = Lines(Memo->Text());
    // The order matters: the comma text is built from the new items, and the callback comes after
    // both so that the owner sees them in step. Closing is last because it frees the panel.
    if (l.CommaTextTarget) *l.CommaTextTarget = l.GetCommaText();
    l.doCallBack1(0);
    HideEdit();
}

void TuListboxEditorPanel::HideEdit() {
    // The flag is cleared first, while the panel still exists.
    gListEditorEditing = false;
    // The list box frees this panel: nothing of it may be used afterwards.
    if (ListboxToEdit && IsLive(ListboxToEdit)) ListboxToEdit->HideEdit();
}

void TuListboxEditorPanel::LoadFromFile() {
    try {
        std::vector<std::string> files;
        if (!UiDialogs::OpenPanel("", TarvoSettings.LastOtherPath, "", TextFilter, false, files) ||
            files.empty())
            return;
        // The folder is remembered before the file is read, so the next dialog opens there even if
        // reading fails.
        TarvoSettings.LastOtherPath = uFileExtractDir(files.front());
        std::ifstream in(files.front(), std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + files.front());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // The text goes through Lines and Joined to drop carriage returns before feeds. Only the
        // memo changes; the list keeps its items until Apply.
        if (Memo) Memo->SetText(Joined(Lines(text)));
    } catch (const std::exception& E) {
        TraceExceptionProc("TuListboxEditorPanel.LoadFromFile", E);
    }
}

void TuListboxEditorPanel::SaveToFile() {
    try {
        std::string name;
        if (!UiDialogs::SavePanel("", TarvoSettings.LastOtherPath, TextFilter, "txt", name) || name.empty())
            return;
        TarvoSettings.LastOtherPath = uFileExtractDir(name);
        // An existing file is emptied on opening. Binary mode keeps the line feeds as they are on
        // every platform.
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        // No line break after the last line.
        out << (Memo ? Joined(Lines(Memo->Text())) : std::string());
        if (!out) throw std::runtime_error("cannot write " + name);
    } catch (const std::exception& E) {
        TraceExceptionProc("TuListboxEditorPanel.SaveToFile", E);
    }
}

TuListboxEditorPanel* EditListBoxItems(TuListBox& AList, int32_t ATextPos) {
    // An open editor is returned untouched: its memo is not refilled and ATextPos is not used.
    if (auto* open = dynamic_cast<TuListboxEditorPanel*>(AList.ListBoxEditor); open && IsLive(open))
        return open;
    auto* e = new TuListboxEditorPanel(&AList, 0, 0, 500, 500);
    // The list is set before SetVisible, since showing the panel fills the memo from it.
    // ListBoxEditor is set first too, so a second call finds this editor.
    e->ListboxToEdit = &AList;
    e->CurrentTextPos = ATextPos;
    AList.ListBoxEditor = e;
    e->SetVisible(true);
    return e;
}

} // namespace tarvo
