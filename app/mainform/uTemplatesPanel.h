#pragma once
// TuTemplatesPanel ("templates-panel"): reads every template just after the
// start's first idle moment (or at its first use, when that comes sooner)
// and, when the patch editor (or the grid) asks for a situation, lists the
// templates that fit it as a pop-up column of entries, optionally with a
// quick-search field over the module catalogue. The chosen entry runs the
// template's commands on behalf of the requesting object; a catalogue entry
// drops its file on the patch. Templates refused when read are never listed;
// Refused() says which and why.
//
// Threads: main thread only. Entries report through the main queue.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform/uMainFormPanels.h"
#include "controls/panels/uPanel.h"
#include "engine/commands/uTemplates.h"

namespace tarvo {

class TuCaption;
class TuFader;
class TuForm;
class TuPatch;

inline constexpr intptr_t idTemplatesClose = 4095;
inline constexpr intptr_t idTemplatesSearch = 4096;
// Catalogue entries of the quick search: this plus the catalogue index.
inline constexpr intptr_t idTemplatesCatalogue = 0xFFFF;

class TuTemplatesPanel : public TuPanel {
  public:
    TuTemplatesPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuTemplatesPanel() override;

    // Frees the entries and reads the template folders again.
    void ScanTemplates();
    // Lists the templates fitting the situation in the command variables.
    // True when entries were listed or the search field was asked for.
    bool CreateTemplateList(TuForm* AForm, float X, float Y, bool AdvancedMode, int64_t UID, bool AShowModal,
                            const std::string& AUserString, bool AShowSearchField, TuPatch* ACurrentPatch);
    // Shows the panel on the form's back panel (the main form's when none) at
    // the form's last mouse position, kept inside it.
    void Execute(TuForm* AForm, float X, float Y);
    // Execute, then runs the events until the panel hides.
    void ExecuteModal(TuForm* AForm, float X, float Y);
    // The template of that index for the sender; nothing for -1.
    void RunTemplate(int32_t AIndex, int64_t UID);
    // The quick search over the module catalogue for the typed text.
    void QuickSearch(const std::string& AText);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // The templates read, the folders being read first when they were not yet.
    const std::vector<TTemplateRec>& TabTemplates();
    std::vector<const TTemplateRec*> Refused();
    // Whether the folders have been read since the panel was made.
    bool TemplatesRead() const { return FRead; }
    // The listed entries (buttons and separator lines), in order.
    std::vector<TuControlBase*> TemplatesMenus;
    TuFader* faderQuickSearch = nullptr;
    TuCaption* Separator = nullptr;
    int64_t CurrentUID = 0;
    TuPatch* CurrentPatch = nullptr;
    int32_t LastRunTemplate = -1;

  private:
    void ClearEntries();
    void ClearSearchEntries();
    TuControlBase* AddEntry(const std::string& Caption, const std::string& Bitmap, intptr_t Id, float Top);
    std::vector<TTemplateRec> FTemplates;
    bool FRead = false;
    std::vector<TuControlBase*> FSearchEntries;
};

// The main form's templates panel: created hidden on its back panel, it
// answers the patch editor's template requests while it lives.
std::unique_ptr<TuPanelIntf> MakeTemplatesPanel(TMainForm& AForm);
// The panel that answers template requests, null when none.
TuTemplatesPanel* TemplatesPanel();

} // namespace tarvo
