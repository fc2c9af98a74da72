// The file list panel drawn offscreen: its two rows of buttons, the list with
// a stretched copy shown by its source's name, and the selected-index box.
#include <cstdlib>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/visual/uListboxVisual.h"
#include "core/files/uStretchedFileName.h"
#include "modules/filelists/uFileCollectionWave.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

class FileCollectionView : public PanelTest {};

// True when some pixel of the control's middle row differs from white.
bool Drawn(const TUiBitmap& B, TuControlBase* C, float AX, float AY) {
    const float y = AY + C->GetTop() + C->GetHeight() / 2;
    for (float x = AX + C->GetLeft() + 1; x < AX + C->GetLeft() + C->GetWidth() - 1; ++x)
        if (!Near(claWhite, At(B, int(x), int(y)))) return true;
    return false;
}

TEST_F(FileCollectionView, ButtonsListAndIndexBoxAreDrawn) {
    auto* l = new TuWaveFileCollection(Host, 10, 10, 380, 260);
    l->FModuleParent = Player;
    l->SetFloatingWindow(false);
    l->SetBackColor(claWhite);
    l->addItem("/s/loop.wav");
    l->addItem(StretchedFileName("/s/loop.wav", {2, 0, 4, 8, 120, 1}));
    for (int32_t i = 0; i < l->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(l->Components(i))) c->SetQuickColor(0xFF2060A0);
    l->SetVisible(true);
    auto img = Shot();
    if (const char* keep = std::getenv("TARVO_KEEP_SHOT")) img->SaveToFile(keep);
    for (TuControlBase* c : std::initializer_list<TuControlBase*>{
             l->Addbtn, l->rembtn, l->RenameBtn, l->CopyFileBtn, l->clearbtn, l->CopyListBtn, l->sortBtn,
             l->PasteBtn, l->saveBtn, l->LoadBtn, l->putUp, l->putDown, l->ListDisplay, l->ItemIndex,
             l->EditWaveBtn})
        EXPECT_TRUE(Drawn(*img, c, 10, 10)) << c->GetCaption();
    // The stretched copy shows by its source's name.
    auto* v = dynamic_cast<TuListBoxVisual*>(l->ListDisplay->ControlVisual());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Label(0), "/s/loop.wav");
    EXPECT_EQ(v->Label(1), "/s/loop.wav [stretch]");
    // Two rows of buttons: add over remove, the up and down half as wide.
    EXPECT_EQ(l->Addbtn->GetLeft(), l->rembtn->GetLeft());
    EXPECT_LT(l->Addbtn->GetTop(), l->rembtn->GetTop());
    EXPECT_EQ(l->putUp->GetWidth() * 2, l->Addbtn->GetWidth());
    EXPECT_GT(l->ListDisplay->GetTop(), l->rembtn->GetTop());
    EXPECT_GT(l->ItemIndex->GetTop(), l->ListDisplay->GetTop());
    delete l;
}

} // namespace
} // namespace tarvo::testing
