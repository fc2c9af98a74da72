#pragma once
// TAddonsUploaderForm, the add-on manager: the list of add-ons the web
// service offers, filtered by contributor and category; downloading (checked
// against the add-on's SHA-256, installed into the staging folder), enabling,
// disabling and removing add-ons; creating, uploading, updating and deleting
// them on the service. Without the service it lists the add-ons already
// downloaded and says the service is unreachable.
//
// Threads: main thread only; its requests block it (the list is disabled
// meanwhile).
#include <cstdint>
#include <string>
#include <vector>

#include "app/browser/uAddonElement.h"
#include "app/form/uForm.h"

namespace tarvo {

class TuButton;
class TuCaption;
class TuListBox;
class TuSwitch;
class TMemo;

// What the detail fields hold when an add-on is created or updated.
struct TAddonUploadFields {
    std::string Name;
    std::string Description; // lines
    std::string ChosenFile;  // full path of the package
    std::string PictureFile; // empty: no picture
    int32_t CategoryIndex = -1;
    bool PlatformWinx64 = true, PlatformMacOSx64 = true, PlatformMacOSARM = true, PlatformLinux = true;
    std::string Date, Version;
    int32_t Rank = 0;
};

class TAddonsUploaderForm : public TuForm {
  public:
    explicit TAddonsUploaderForm(TuComponent* AOwner = nullptr);
    ~TAddonsUploaderForm() override;

    void FormShow();
    void ShowIfConnected();
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // ---- the list ----
    void doPopulateAddonsList();
    void doGetAddonsListFromInternet();
    std::string ServerGetAddonsList();
    int32_t ServerGetAddonsFileTime();
    void ApplyFilter();
    std::string GetContributorsFilterList() const;
    std::string GetCategoriesFilterList() const;
    int32_t FindIndex(const std::string& ADescriptionFileName) const;
    bool AddonCompatible(int32_t AIndex) const;
    bool IsAddonAdministrator() const;

    // ---- one add-on ----
    bool DownloadAddon(int32_t AIndex);
    bool RemoveAddon(int32_t AIndex);
    bool SetAddonEnabled(int32_t AIndex, bool AEnabled);
    void UseAddonCBChange(int32_t AIndex, bool AChecked);
    // The first failed check's message, empty when the fields may be uploaded.
    static std::string CheckUploadFields(const TAddonUploadFields& AFields);
    bool UploadAddon(bool AUpdate);
    bool UploadAddonFields(const TAddonUploadFields& AFields);
    void DeleteAddon(bool AUpdate);

    // ---- requests ----
    bool ServerDownloadAddonFile(const std::string& AServerFileName, const std::string& ALocalPath,
                                 const std::string& AProgressText, int32_t AReadTimeOutMs);
    bool ServerUploadFiles(const std::string& ADescription, const std::string& APackage,
                           const std::string& APicture);
    bool ServerUploadOneFile(const std::string& AFile);
    std::string ServerDeleteAddon(const std::string& ADescription, const std::string& APackage,
                                  const std::string& APicture);

    // ---- detail fields ----
    void FillAddonForm(int32_t AIndex);
    void ClearAddonForm();
    void SetBrowseMode();
    void SetEditMode();
    void SetCreateMode();
    void SetBusy(bool ABusy);
    TAddonUploadFields ReadUploadFields() const;

    bool Fbusy = false;
    TAddonElement currentAddon;
    int32_t currentAddonNum = -1;
    std::vector<TAddonElement> FAddonsList;
    // Indexes into FAddonsList of the rows shown, in row order.
    std::vector<int32_t> Shown;
    // False when the last fetch found no service.
    bool ServiceReachable = false;
    // The last status shown in the status line.
    std::string StatusText;

    TuListBox* FilterByCB = nullptr;
    TuListBox* FilterCategoryCB = nullptr;
    TuListBox* AddonsListBox = nullptr;
    TuListBox* CategoryCB = nullptr;
    TuCaption* StatusLabel = nullptr;
    TuCaption* ServerNameLabel = nullptr;
    TuCaption* PleaseUpgradeLabel = nullptr;
    TuCaption* TarvoVersion = nullptr;
    TuCaption* SelectedFileLabel = nullptr;
    TuCaption* RankLabel = nullptr;
    TuListBox* RankSpinBox = nullptr;
    TuButton* RefreshListBtn = nullptr;
    TuButton* GetAllBtn = nullptr;
    TuButton* RemoveAllBtn = nullptr;
    TuButton* CreateNewBtn = nullptr;
    TuButton* GetBtn = nullptr;
    TuButton* RemoveBtn = nullptr;
    TuButton* EnableBtn = nullptr;
    TuButton* EditBtn = nullptr;
    TuButton* UploadBtn = nullptr;
    TuButton* DeleteBtn = nullptr;
    TuButton* CancelBtn = nullptr;
    TuButton* UpdateBtn = nullptr;
    TuButton* SelectFileBtn = nullptr;
    TuButton* image = nullptr;
    TuSwitch* PlatformWinx64CB = nullptr;
    TuSwitch* PlatformMacOSx64CB = nullptr;
    TuSwitch* PlatformMacOSARMCB = nullptr;
    TuSwitch* PlatformLinuxCB = nullptr;
    TMemo* NameEdit = nullptr;
    TMemo* ByEdit = nullptr;
    TMemo* VersionEdit = nullptr;
    TMemo* DateEdit = nullptr;
    TMemo* DescriptionMemo = nullptr;
    std::string PictureFile; // the picture the image box shows

  private:
    void BuildControls();
    void Status(const std::string& AText);
    void FillRows();
    void ShowDetailButtons();
    void ListDownloadedAddons();
};

// The one manager of the main window, made on first use (none in the
// "noaddons" kiosk mode), and its release at the window's end.
TAddonsUploaderForm* AddonsUploaderForm();
void FreeAddonsUploaderForm();

} // namespace tarvo
