#pragma once
// Test support of the missing-file prompt: the answers a test scripts. Every
// request is kept; each is answered by the next scripted answer ("cancelled"
// when none is left), after OnAsk has seen it.
#include <functional>
#include <vector>

#include "platform/ui/uUiDialogs.h"

namespace tarvo::test {

struct TScriptedPrompts {
    std::vector<TDialogRequest> Asked;
    std::vector<TDialogAnswer> Scripted;
    std::function<void(const TDialogRequest&)> OnAsk;

    void Install() {
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            if (OnAsk) OnAsk(R);
            if (Scripted.empty()) return TDialogAnswer{};
            TDialogAnswer a = Scripted.front();
            Scripted.erase(Scripted.begin());
            return a;
        });
    }
    static void Uninstall() { UiDialogs::SetResponder(nullptr); }
    static TDialogAnswer Result(TModalResult R) {
        TDialogAnswer a;
        a.Result = R;
        return a;
    }
};

} // namespace tarvo::test
