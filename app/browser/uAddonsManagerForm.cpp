// The add-on manager's window: its controls, the three modes of the detail
// fields and the buttons.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "app/browser/uAddonInstall.h"
#include "app/browser/uAddonsCategory.h"
#include "app/browser/uAddonsManager.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uCaption.h"
#include "app/mainform/uServerAPI.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "platform/ui/uUiDialogs.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo {

namespace {

// Each control that BuildControls wires up carries one of these ids as its CallBackID, and
// CallBack receives it as WParam and switches on it. Only the first value is written out and the
// rest count up from it, so a new id can go anywhere in the list as long as the values stay
// distinct. Controls created with id 0 match no case and are only read when the fields are
// collected.
enum : intptr_t {
    idFilterBy = 0xFABD100,
    idFilterCategory,
    idList,
    idRefresh,
    idGetAll,
    idRemoveAll,
    idCreateNew,
    idGet,
    idRemove,
    idEnable,
    idEdit,
    idUpload,
    idDelete,
    idCancel,
    idUpdate,
    idSelectFile,
    idImage,
};

// The controls are placed at fixed coordinates that leave a margin of 10 on both sides: the detail
// column starts at 415 and is 483 wide, so it ends at 898 of 908. Changing the width means
// changing the numbers in BuildControls as well.
constexpr int32_t ClientW = 908, ClientH = 588;

// An add-on without a picture of its own shows the shipped add-ons picture.
std::string DefaultPicture() {
    // The path also serves as a marker: ReadUploadFields compares PictureFile with it to tell a
    // picture of the add-on's own from the shipped one, so both places must build the same string.
    return TarvoSettings.ApplicationPath + "/Contents/Resources/Images/addons big.png";
}

// Accepts null, so the mode methods can run over whole lists of controls without testing each
// pointer.
void Show(TuControlBase* C, bool AVisible) {
    if (C) C->SetVisible(AVisible);
}
void Input(TuControlBase* C, bool AInput) {
    if (C) C->SetEnabled(AInput);
}
void Input(TMemo* M, bool AInput) {
    if (M) M->SetEnabled(AInput);
}

// The function-local static is created empty on the first call; the form itself is made by
// AddonsUploaderForm and destroyed by FreeAddonsUploaderForm.
std::unique_ptr<TAddonsUploaderForm>& TheManager() {
    static std::unique_ptr<TAddonsUploaderForm> f;
    return f;
}

} // namespace

// The controls must exist before SetBrowseMode, because the null tests in Show and Input would
// silently skip any that were not built yet.
TAddonsUploaderForm::TAddonsUploaderForm(TuComponent* AOwner) : TuForm(AOwner) {
    Form().SetBorderIcons(TBorderIcons(biSystemMenu));
    Form().SetCaption("Add-ons Manager");
    Form().SetClientSize(ClientW, ClientH);
    if (backPanel) backPanel->SetBackColor(Palette(clg4));
    BuildControls();
    SetBrowseMode();
    // BuildControls makes its captions visible, and SetBrowseMode touches neither this label nor
    // ServerNameLabel, so both are hidden here until ShowDetailButtons decides about them for a
    // selected add-on.
    Show(PleaseUpgradeLabel, false);
    Show(RankLabel, false);
    Show(RankSpinBox, false);
    Show(ServerNameLabel, false);
}

// The memos are created with plain new on the form's window and are deleted here. The destructor
// body runs before the base class is torn down, so Form() still exists while they go.
TAddonsUploaderForm::~TAddonsUploaderForm() {
    for (TMemo* m : {NameEdit, ByEdit, VersionEdit, DateEdit, DescriptionMemo})
        delete m;
}

// Creates every control once and stores the pointers the other methods use. The four lambdas hold
// what controls of one kind share; those with a callback all report to CallBack and differ only in
// their id.
void TAddonsUploaderForm::BuildControls() {
    // Controls sit on the back panel when the form has one, otherwise on the form itself.
    TuComponent* host = backPanel ? static_cast<TuComponent*>(backPanel) : this;
    const TCallBackProc cb = MakeCallBack<&TAddonsUploaderForm::CallBack>(this);
    auto label = [&](const std::string& AText, float L, float T, float W) {
        auto* c = new TuCaption(host, AText, L, T);
        c->ShowLed = 0;
        c->SetWidth(W);
        c->SetVisible(true);
        return c;
    };
    auto button = [&](const std::string& AText, float L, float T, float W, intptr_t AId) {
        TuButton* b = TuButton::CreateButton(host, AText, L, T, false);
        b->SetWidth(W);
        b->CallBackProc = cb;
        b->CallBackID = AId;
        b->SetVisible(true);
        return b;
    };
    auto combo = [&](const std::string& ACaption, float L, float T, float W, intptr_t AId) {
        TuListBox* c = TuListBox::CreateComboBox(host, ACaption, L, T, "");
        c->SetWidth(W);
        c->CallBackProc = cb;
        c->CallBackID = AId;
        c->SetVisible(true);
        return c;
    };
    auto memo = [&](float L, float T, float W, float H) {
        auto* m = new TMemo(&Form());
        // The rectangle takes right and bottom edges, not a width and height, hence the sums.
        m->SetBounds(TRectF{L, T, L + W, T + H});
        // Height decides the kind of field: the 22-high memos stay on one line, while the 150-high
        // description wraps.
        m->SetWordWrap(H > 30);
        m->Show();
        return m;
    };
    // The list side.
    label("Filter", 10, 8, 60);
    label("Contributor", 10, 30, 80);
    FilterByCB = combo("Contributor", 95, 28, 300, idFilterBy);
    label("Category", 10, 54, 80);
    FilterCategoryCB = combo("Category", 95, 52, 300, idFilterCategory);
    AddonsListBox = TuListBox::CreateListBox(host, "Add-ons", 10, 80, 385, 440, "");
    AddonsListBox->CallBackProc = cb;
    AddonsListBox->CallBackID = idList;
    AddonsListBox->SetVisible(true);
    RefreshListBtn = button("Refresh", 10, 528, 90, idRefresh);
    GetAllBtn = button("Get All", 108, 528, 90, idGetAll);
    RemoveAllBtn = button("Remove All", 206, 528, 90, idRemoveAll);
    CreateNewBtn = button("Create new", 304, 528, 90, idCreateNew);
    StatusLabel = label("", 10, 560, 888);
    // The detail side.
    const float x = 415, fx = 520, fw = 378;
    label("Image", x, 8, 90);
    image = button("", x, 28, 96, idImage);
    image->SetHeight(96);
    label("click to select image", x, 128, 140);
    ServerNameLabel = label("", fx, 128, fw);
    label("Name", fx, 8, 90);
    NameEdit = memo(fx, 26, fw, 22);
    label("By", fx, 52, 90);
    ByEdit = memo(fx, 70, 180, 22);
    RankLabel = label("Rank", fx + 190, 52, 60);
    RankSpinBox = combo("Rank", fx + 190, 70, 60, 0);
    // The items run from 0 without a gap, so the item index is the rank itself: FillAddonForm sets
    // the index from the rank and ReadUploadFields reads it back without conversion. Other items
    // here would break both.
    RankSpinBox->SetCommaText("0,1,2,3,4,5");
    label("Version", x, 150, 90);
    VersionEdit = memo(x, 168, 90, 22);
    label("Date", x + 100, 150, 90);
    DateEdit = memo(x + 100, 168, 110, 22);
    label("Tarvo Version", x + 220, 150, 120);
    TarvoVersion = label("", x + 220, 170, 120);
    label("Category", x, 196, 90);
    CategoryCB = combo("Category", x, 214, 250, 0);
    CategoryCB->SetCommaText(GetCategoriesCommaText());
    label("Platform", x, 240, 90);
    PlatformWinx64CB = TuSwitch::CreateSwitch(host, "Windows", x, 258);
    PlatformMacOSx64CB = TuSwitch::CreateSwitch(host, "MacOS Intel", x + 120, 258);
    PlatformMacOSARMCB = TuSwitch::CreateSwitch(host, "MacOS Apple Silicon", x + 240, 258);
    PlatformLinuxCB = TuSwitch::CreateSwitch(host, "Linux", x + 360, 258);
    for (TuSwitch* s : {PlatformWinx64CB, PlatformMacOSx64CB, PlatformMacOSARMCB, PlatformLinuxCB}) {
        s->SetWidth(110);
        s->SetVisible(true);
    }
    label("Description", x, 284, 90);
    DescriptionMemo = memo(x, 302, 483, 150);
    SelectFileBtn = button("Select add-on file", x, 460, 130, idSelectFile);
    label("max 128Mo, any file or .zip ", x + 140, 460, 200);
    SelectedFileLabel = label("", x, 484, 483);
    PleaseUpgradeLabel = label(Translate("dlg_addon_not_compatible"), x, 506, 483);
    PleaseUpgradeLabel->SetCaptionFontColor(Palette(clRed));
    GetBtn = button("Get", x, 528, 70, idGet);
    RemoveBtn = button("Remove", x + 76, 528, 70, idRemove);
    EnableBtn = button("Enable", x + 152, 528, 70, idEnable);
    EditBtn = button("Edit", x + 228, 528, 60, idEdit);
    UploadBtn = button("Upload", x + 294, 528, 60, idUpload);
    // Update shares its place with Upload. SetEditMode and SetCreateMode show exactly one of the
    // two, and SetBrowseMode hides both.
    UpdateBtn = button("Update", x + 294, 528, 60, idUpdate);
    DeleteBtn = button("Delete", x + 360, 528, 60, idDelete);
    CancelBtn = button("Cancel", x + 426, 528, 57, idCancel);
}

// Keeps the text in StatusText, shows it in the status line and passes it on to the main window
// when there is one. An empty text clears the line here but is not passed on.
void TAddonsUploaderForm::Status(const std::string& AText) {
    StatusText = AText;
    if (StatusLabel) StatusLabel->SetCaption(AText);
    if (TMainForm* f = TheMainForm(); f && !AText.empty()) f->progress(AText, true, 3000);
}

// The flag is stored as well as applied, because SetBrowseMode may run during a request and must
// then leave the list disabled.
void TAddonsUploaderForm::SetBusy(bool ABusy) {
    Fbusy = ABusy;
    Input(AddonsListBox, !ABusy);
}

// ---- modes ------------------------------------------------------------------------------------

void TAddonsUploaderForm::SetBrowseMode() {
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             (GetBtn), RemoveBtn, EnableBtn, EditBtn, DeleteBtn, SelectFileBtn, CancelBtn, SelectedFileLabel,
             UploadBtn, UpdateBtn, RankLabel, RankSpinBox})
        Show(c, false);
    for (TMemo* m : {NameEdit, DescriptionMemo, ByEdit, DateEdit, VersionEdit})
        Input(m, false);
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             (image), CategoryCB, PlatformWinx64CB, PlatformMacOSx64CB, PlatformMacOSARMCB, PlatformLinuxCB})
        Input(c, false);
    // Undoes the disabling done by EditableDetail, unless a request is still running.
    Input(AddonsListBox, !Fbusy);
    // Creating and getting every add-on both need the service.
    Show(CreateNewBtn, !InternetFetchesOff());
    Show(GetAllBtn, !InternetFetchesOff());
    // EditableDetail hides this button, so it has to be brought back here even though it never
    // depends on the service setting.
    Show(RefreshListBtn, true);
}

namespace {
// The part that editing and creating share; the caller then picks Update or Upload. SetBrowseMode
// is its counterpart, so a control changed here must be restored there too.
void EditableDetail(TAddonsUploaderForm& F) {
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             (F.GetBtn), F.RemoveBtn, F.EnableBtn, F.EditBtn, F.DeleteBtn, F.CreateNewBtn, F.RefreshListBtn})
        Show(c, false);
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{(F.SelectFileBtn), F.SelectedFileLabel, F.CancelBtn})
        Show(c, true);
    for (TMemo* m : {F.NameEdit, F.DescriptionMemo, F.VersionEdit})
        Input(m, true);
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{(F.image), F.CategoryCB, F.PlatformWinx64CB,
                                               F.PlatformMacOSx64CB, F.PlatformMacOSARMCB, F.PlatformLinuxCB})
        Input(c, true);
    // The contributor and the date stay locked even while editing, because the code fills them in:
    // the name comes from the settings or the add-on, the date from the clock.
    Input(F.ByEdit, false);
    Input(F.DateEdit, false);
    // With the list disabled, no other row can be chosen and overwrite the fields while they are
    // being edited.
    Input(F.AddonsListBox, false);
    Show(F.RankLabel, F.IsAddonAdministrator());
    Show(F.RankSpinBox, F.IsAddonAdministrator());
}
} // namespace

// Works on the values FillAddonForm has already put in the fields. Only the date and the Tarvo
// version are replaced, so an updated add-on carries the current ones.
void TAddonsUploaderForm::SetEditMode() {
    EditableDetail(*this);
    Show(UploadBtn, false);
    Show(UpdateBtn, true);
    DateEdit->SetText(GetDateTimeStamp("-", true));
    TarvoVersion->SetCaption(TarvoSettings.TarvoVersion);
}

// Puts starting values in the fields: all four platforms on, version 1.0 and the first category.
// It does not reset the chosen file, so CallBack runs ClearAddonForm first.
void TAddonsUploaderForm::SetCreateMode() {
    EditableDetail(*this);
    Show(UploadBtn, true);
    Show(UpdateBtn, false);
    ByEdit->SetText(WebServicePolicy.AddonUserName);
    NameEdit->SetText("");
    DescriptionMemo->SetText("");
    CategoryCB->setItemIndex(0);
    for (TuSwitch* s : {PlatformWinx64CB, PlatformMacOSx64CB, PlatformMacOSARMCB, PlatformLinuxCB})
        s->SetValue(s->EVT->FMax, false);
    VersionEdit->SetText("1.0");
    DateEdit->SetText(GetDateTimeStamp("-", true));
    PictureFile.clear();
    image->SetUserBackGroundBitmapName1(DefaultPicture());
}

// ---- the detail fields ----------------------------------------------------------------------

void TAddonsUploaderForm::ClearAddonForm() {
    TraceLog("AddonsForm ClearAddonForm Start", false);
    Show(GetBtn, false);
    Show(RemoveBtn, false);
    Show(EnableBtn, false);
    NameEdit->SetText("");
    ByEdit->SetText(WebServicePolicy.AddonUserName);
    DescriptionMemo->SetText("");
    PictureFile.clear();
    image->SetUserBackGroundBitmapName1(DefaultPicture());
    CategoryCB->setItemIndex(-1);
    for (TuSwitch* s : {PlatformWinx64CB, PlatformMacOSx64CB, PlatformMacOSARMCB, PlatformLinuxCB})
        s->SetValue(s->EVT->FMax, false);
    SelectedFileLabel->SetCaption("");
    TarvoVersion->SetCaption(TarvoSettings.TarvoVersion);
    DateEdit->SetText(GetDateTimeStamp("-", true));
    VersionEdit->SetText("1.0");
    TraceLog("AddonsForm ClearAddonForm Done", false);
}

// Derives the buttons from the state of the current add-on, read afresh on every call. A
// compatible add-on that is downloaded, installed and enabled shows Remove and Disable; one not
// downloaded shows Get if the service is reachable. An incompatible one shows none of these three,
// only the upgrade notice.
void TAddonsUploaderForm::ShowDetailButtons() {
    if (currentAddonNum < 0 || size_t(currentAddonNum) >= FAddonsList.size()) return;
    const TAddonElement& a = FAddonsList[size_t(currentAddonNum)];
    // Only the user name is lowered before the comparison, so the match relies on a.by being in
    // lower case already. An administrator counts as owner of every add-on.
    const bool owner = LowerCaseASCII(WebServicePolicy.AddonUserName) == a.by || IsAddonAdministrator();
    Show(EditBtn, owner && ServiceReachable);
    Show(DeleteBtn, owner && ServiceReachable);
    Show(ServerNameLabel, owner);
    // The qualifier is needed: inside the class, the plain name finds the member that takes an
    // index and hides the free function that takes an element.
    const bool compatible = tarvo::AddonCompatible(a);
    const bool downloaded = IsDownloaded(a);
    Show(GetBtn, compatible && !downloaded && ServiceReachable);
    Show(RemoveBtn, compatible && downloaded);
    Show(EnableBtn, compatible && IsAddonInstalled(a));
    if (EnableBtn) EnableBtn->SetCaption(IsAddonEnabled(a) ? "Disable" : "Enable");
    Show(PleaseUpgradeLabel, !compatible);
}

void TAddonsUploaderForm::FillAddonForm(int32_t AIndex) {
    try {
        // Must come first, because it hides the buttons that ShowDetailButtons then shows again as
        // they apply.
        SetBrowseMode();
        if (AIndex >= 0 && size_t(AIndex) < FAddonsList.size()) {
            // This is a copy, so the fields are filled from currentAddon and not from the list
            // element. ShowDetailButtons, in contrast, looks the add-on up in FAddonsList through
            // currentAddonNum, so both are set before it runs.
            currentAddon = FAddonsList[size_t(AIndex)];
            currentAddonNum = AIndex;
            const TAddonElement& a = currentAddon;
            NameEdit->SetText(a.name);
            ByEdit->SetText(a.by);
            ServerNameLabel->SetCaption(uFileRemoveExt(uFileExtractName(a.serverDescriptionFileName)));
            DescriptionMemo->SetText(CommaTextToDescription(a.description));
            PictureFile = uFileExists(a.localImageFileName) ? a.localImageFileName : DefaultPicture();
            image->SetUserBackGroundBitmapName1(PictureFile);
            // The caption is hidden in browse mode but still matters: ReadUploadFields takes it as
            // the chosen file, so an edit that selects no new file starts from this name.
            SelectedFileLabel->SetCaption(a.originalLongFileName);
            ShowDetailButtons();
            // The box works with positions while an add-on stores a category id, so the id is
            // translated first.
            CategoryCB->setItemIndex(CategoryIndexOfId(a.category));
            PlatformWinx64CB->SetValue(a.platformWinx64 ? PlatformWinx64CB->EVT->FMax : 0, false);
            PlatformMacOSx64CB->SetValue(a.platformMacOSx64 ? PlatformMacOSx64CB->EVT->FMax : 0, false);
            PlatformMacOSARMCB->SetValue(a.platformMacOSARM ? PlatformMacOSARMCB->EVT->FMax : 0, false);
            PlatformLinuxCB->SetValue(a.platformLinux ? PlatformLinuxCB->EVT->FMax : 0, false);
            DateEdit->SetText(a.date);
            VersionEdit->SetText(a.version);
            TarvoVersion->SetCaption(a.tarvoVersion);
            // A rank outside the six items is pulled to the nearest end, so 9 selects item 5 and
            // -2 selects item 0.
            RankSpinBox->setItemIndex(std::clamp(a.Rank, 0, 5));
        }
        // Runs for an index out of range too, so a call with -1 returns to browse mode and still
        // refreshes the marks in the rows.
        FillRows();
    } catch (const std::exception& e) {
        TraceExceptionProc("TAddonsUploaderForm.FillAddonForm", e);
    }
}

// Collects the fields as they stand, without checking them; CheckUploadFields is the place for
// that.
TAddonUploadFields TAddonsUploaderForm::ReadUploadFields() const {
    TAddonUploadFields f;
    f.Name = NameEdit->Text();
    f.Description = DescriptionMemo->Text();
    f.ChosenFile = SelectedFileLabel->GetCaption();
    // The shipped picture is only a placeholder on screen, so it is reported as no picture.
    f.PictureFile = PictureFile == DefaultPicture() ? std::string() : PictureFile;
    f.CategoryIndex = CategoryCB->getItemIndex();
    f.PlatformWinx64 = PlatformWinx64CB->IsOn();
    f.PlatformMacOSx64 = PlatformMacOSx64CB->IsOn();
    f.PlatformMacOSARM = PlatformMacOSARMCB->IsOn();
    f.PlatformLinux = PlatformLinuxCB->IsOn();
    f.Date = DateEdit->Text();
    f.Version = VersionEdit->Text();
    f.Rank = RankSpinBox->getItemIndex();
    return f;
}

// ---- the rows ---------------------------------------------------------------------------------

void TAddonsUploaderForm::ApplyFilter() {
    TraceLog("AddonsForm ApplyFilter Start", false);
    // In both filters, item 0 stands for no filter, as does -1 when nothing is selected; only
    // indexes above 0 restrict the list.
    const int32_t by = FilterByCB->getItemIndex();
    const int32_t cat = FilterCategoryCB->getItemIndex();
    const std::string byName = by > 0 ? FilterByCB->GetSelectedText() : std::string();
    // The filter has an extra first item, so its positions are not used as categories; the
    // selected name is looked up to get the id that add-ons store.
    const int32_t catId = cat > 0 ? CategoryIdOfName(FilterCategoryCB->GetSelectedText()) : 0;
    Shown.clear();
    for (size_t i = 0; i < FAddonsList.size(); ++i) {
        const TAddonElement& a = FAddonsList[i];
        // Shown maps rows to add-ons. If add-ons 0, 3 and 4 pass the filter, Shown is {0, 3, 4}
        // and row 1 means FAddonsList[3]. Code holding a row number must go through this map.
        if ((by <= 0 || a.by == byName) && (cat <= 0 || a.category == catId)) Shown.push_back(int32_t(i));
    }
    FillRows();
    TraceLog("AddonsForm ApplyFilter Done", false);
}

void TAddonsUploaderForm::FillRows() {
    // A row: the downloaded mark, the name and the category; "(enabled)" once enabled.
    std::vector<std::string> rows;
    // The indexes are used unchecked, so Shown must match the present FAddonsList. After the list
    // is refilled, ApplyFilter has to run before anything that calls FillRows.
    for (int32_t i : Shown) {
        const TAddonElement& a = FAddonsList[size_t(i)];
        std::string row =
            std::string(IsDownloaded(a) ? "[x] " : "[ ] ") + a.name + "  -  " + CategoryName(a.category);
        if (IsAddonEnabled(a)) row += "  (enabled)";
        rows.push_back(row);
    }
    // The selection is read before the items are replaced and restored by row number, not by
    // add-on. With row 4 selected and only three rows left, nothing is restored.
    const int32_t selected = AddonsListBox->getItemIndex();
    AddonsListBox->SetCommaText(JoinCommaText(rows, true));
    if (selected >= 0 && size_t(selected) < rows.size()) AddonsListBox->setItemIndex(selected);
}

// ---- showing and the buttons ------------------------------------------------------------------

void TAddonsUploaderForm::FormShow() {
    try {
        TraceLog("AddonsForm Show", false);
        Form().SetFormStyle(TFormStyle::StayOnTop);
        // The order matters: the contributor filter is built from the fetched list, both filters
        // are set to their first item, and only then does ApplyFilter read them to rebuild Shown.
        // Showing the form therefore resets any filter the user had set.
        doPopulateAddonsList();
        FilterByCB->SetCommaText(GetContributorsFilterList());
        FilterByCB->setItemIndex(0);
        FilterCategoryCB->SetCommaText(GetCategoriesFilterList());
        FilterCategoryCB->setItemIndex(0);
        ApplyFilter();
        ClearAddonForm();
        SetBrowseMode();
        Form().Show();
    } catch (const std::exception&) {
    }
}

void TAddonsUploaderForm::ShowIfConnected() {
    // Nothing checks the connection at start; without the service the window
    // still shows what is installed. With fetches off nothing is tried: the
    // status line says why.
    if (!InternetFetchesOff()) {
        // The remembered state is trusted when it is on; otherwise one check is made and the state
        // is read again. If it is still off, a warning is traced and the window opens all the
        // same.
        if (!NetworkPolicy.IsConnectedToInternet.IsOn()) CheckInternetConnection();
        if (!NetworkPolicy.IsConnectedToInternet.IsOn())
            TraceWarning(Translate("warning_no_access_to_internet"));
    }
    FormShow();
    Form().BringToFront();
}

// Handles control messages itself and leaves the others to the base form. LParam 2 from the list
// is a double click, and LParam 0 is the plain event that the switch serves; other values are
// ignored. The double click has to be tested before the LParam check, which would drop it.
void TAddonsUploaderForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg != MsgControl) return TuForm::CallBack(Sender, Msg, WParam, LParam);
    // Turns the selected row into an index into FAddonsList, or -1 when no valid row is selected.
    const auto row = [this] {
        const int32_t r = AddonsListBox->getItemIndex();
        return r >= 0 && size_t(r) < Shown.size() ? Shown[size_t(r)] : -1;
    };
    if (LParam == 2 && WParam == idList) {
        // A double click toggles the row's check: download or remove.
        if (const int32_t i = row(); i >= 0) UseAddonCBChange(i, !IsDownloaded(FAddonsList[size_t(i)]));
        // The row is looked up again and not taken from i, so a change to Shown made by the toggle
        // is taken into account.
        FillAddonForm(row());
        return;
    }
    if (LParam != 0) return;
    switch (WParam) {
    case idFilterBy:
    case idFilterCategory:
        ApplyFilter();
        break;
    case idList:
        if (row() >= 0) FillAddonForm(row());
        break;
    case idRefresh: {
        ClearAddonForm();
        // The local descriptions and pictures are deleted and the stored file time is zeroed
        // before FormShow fills the list again, so none of the old copies remain when it does.
        uFileDeleteFiles(AddonsDescriptionsFolder(), "*.addon-description");
        uFileDeleteFiles(AddonsDescriptionsFolder(), "*.png");
        TarvoSettings.AddonFileTime = 0;
        FormShow();
        break;
    }
    case idGetAll:
        // Get All covers only the rows that pass the filter. The loop iterates Shown directly, so
        // DownloadAddon must not change that vector while it runs.
        for (int32_t i : Shown)
            if (AddonCompatible(i)) DownloadAddon(i);
        ApplyFilter();
        break;
    case idRemoveAll:
        // Unlike Get All, this ignores the filter and goes through the whole list, including
        // add-ons that are not shown.
        for (size_t i = 0; i < FAddonsList.size(); ++i)
            RemoveAddon(int32_t(i));
        ApplyFilter();
        break;
    case idCreateNew:
        // Clearing comes first because it sets the category to none and empties the chosen file;
        // SetCreateMode then selects the first category.
        ClearAddonForm();
        SetCreateMode();
        break;
    case idGet:
        DownloadAddon(currentAddonNum);
        ApplyFilter();
        // currentAddonNum counts in FAddonsList and not in rows, so it stays valid even if the
        // filter changed the rows. Filling the form again swaps Get and Remove according to what
        // is now on disk.
        FillAddonForm(currentAddonNum);
        break;
    case idRemove:
        RemoveAddon(currentAddonNum);
        ApplyFilter();
        FillAddonForm(currentAddonNum);
        break;
    case idEnable:
        // The list is indexed right here, and currentAddonNum is -1 until an add-on has been
        // chosen, so the range is checked first.
        if (currentAddonNum >= 0 && size_t(currentAddonNum) < FAddonsList.size())
            SetAddonEnabled(currentAddonNum, !IsAddonEnabled(FAddonsList[size_t(currentAddonNum)]));
        FillAddonForm(currentAddonNum);
        break;
    case idEdit:
        SetEditMode();
        break;
    case idCancel:
        SetBrowseMode();
        break;
    case idUpload:
        UploadAddon(false);
        break;
    case idUpdate:
        // An update is a delete followed by an upload, each told through its argument that it is
        // part of an update.
        DeleteAddon(true);
        UploadAddon(true);
        break;
    case idDelete:
        if (UiDialogs::MessageDlg("Delete Add-on\nAre you sure ?", TMsgDlgType::mtConfirmation, mbYesNo,
                                  int32_t(TMsgDlgBtn::mbNo)) == mrYes)
            DeleteAddon(false);
        break;
    case idSelectFile: {
        std::vector<std::string> files;
        if (UiDialogs::OpenPanel("Add-on file", TarvoSettings.LastPatchPath, "", "Add-on file | *.*;", false,
                                 files) &&
            !files.empty()) {
            SelectedFileLabel->SetCaption(files[0]);
            // The folder is remembered for the next time. The image dialog starts from the same
            // folder but does not change it.
            TarvoSettings.LastPatchPath = uFileExtractDir(files[0]);
        }
        break;
    }
    case idImage: {
        std::vector<std::string> files;
        if (UiDialogs::OpenPanel("Image", TarvoSettings.LastPatchPath, "", "Image|*.png;*.jpg;*.jpeg;*.bmp",
                                 false, files) &&
            !files.empty()) {
            // Both are needed: the button only displays the picture, while ReadUploadFields takes
            // the path from PictureFile.
            PictureFile = files[0];
            image->SetUserBackGroundBitmapName1(PictureFile);
        }
        break;
    }
    default:
        break;
    }
}

// ---- the one manager ----------------------------------------------------------------------------

TAddonsUploaderForm* AddonsUploaderForm() {
    // Callers must be ready for null. The mode is tested before the form is made, so in that mode
    // no window is ever created here.
    if (KioskPolicy.ModeNoAddons.IsOn()) return nullptr;
    auto& f = TheManager();
    if (!f) f = std::make_unique<TAddonsUploaderForm>(nullptr);
    return f.get();
}

void FreeAddonsUploaderForm() {
    // Destroys the form now and not at static destruction when the program exits. It does nothing
    // if no form was made. Pointers obtained earlier become invalid, and a later call to
    // AddonsUploaderForm would build a new form.
    TheManager().reset();
}

} // namespace tarvo
