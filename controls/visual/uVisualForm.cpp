// TuVisualForm: a program window that holds controls.
#include "controls/visual/uVisualForm.h"

#include <algorithm>
#include <vector>

#include "controls/visual/uControlVisuals.h"

namespace tarvo {

namespace {
// Held inside the function, so the list is built on first use, whatever order the program's
// statics start in.
std::vector<TuVisualForm*>& Forms() {
    static std::vector<TuVisualForm*> list;
    return list;
}
} // namespace

TuVisualForm::TuVisualForm(TuComponent* AOwner) : TuFormBase(AOwner), FForm(std::make_unique<TForm>()) {
    Forms().push_back(this);
}

TuVisualForm::~TuVisualForm() {
    // Frees the last component first. If the freed pointer is still the last entry it is taken out
    // here, since the loop would otherwise meet it again.
    while (ComponentCount() > 0) {
        TuComponent* c = Components(ComponentCount() - 1);
        c->Free();
        if (ComponentCount() > 0 && Components(ComponentCount() - 1) == c) RemoveComponent(c);
    }
    // From here OfForm no longer finds this form, while FForm stays alive until the body ends
    // because the steps below use its window.
    std::erase(Forms(), this);
    DropCaptionEditorOf(FForm.get());
    // Visuals still in the window belong to their controls.
    while (FForm->Root()->ChildrenCount() > 0)
        FForm->Root()->Children().back()->RemoveFromParent();
}

float TuVisualForm::GetClientWidth() const {
    return float(FForm->ClientWidth());
}

float TuVisualForm::GetClientHeight() const {
    return float(FForm->ClientHeight());
}

TuVisualForm* TuVisualForm::OfForm(const TForm* F) {
    for (TuVisualForm* v : Forms())
        if (v->FForm.get() == F) return v;
    return nullptr;
}

} // namespace tarvo
