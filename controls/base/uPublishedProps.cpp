/*
 * Finds a published property by name along a chain of class lists, then reads or writes it on a
 * control through the descriptor found.
 */
#include "controls/base/uPublishedProps.h"

#include "controls/base/uControlBase.h"
#include "core/base/uStringsUtils.h"

namespace tarvo {

// Only the parent's address is kept, so the parent list must outlive this one; null ends the
// chain.
TPublishedProps::TPublishedProps(const TPublishedProps* AParent, std::initializer_list<TPublishedProp> AProps)
    : FParent(AParent), FProps(AProps) {}

// The result points into a list's own vector and is valid only while that list lives.
PPropInfo TPublishedProps::Find(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    for (const TPublishedProps* list = this; list; list = list->FParent)
        for (const TPublishedProp& p : list->FProps)
            if (SameTextASCII(p.Name, AName)) return &p;
    return nullptr;
}

// Nothing is converted between kinds: an entry from FloatProp has no GetOrd, so it reads 0 here
// even when its value is 0.5.
int64_t GetOrdProp(const TuControlBase& AObj, PPropInfo AInfo) {
    return AInfo && AInfo->GetOrd ? AInfo->GetOrd(AObj) : 0;
}

void SetOrdProp(TuControlBase& AObj, PPropInfo AInfo, int64_t AValue) {
    if (AInfo && AInfo->SetOrd) AInfo->SetOrd(AObj, AValue);
}

float GetFloatProp(const TuControlBase& AObj, PPropInfo AInfo) {
    return AInfo && AInfo->GetFloat ? AInfo->GetFloat(AObj) : 0.0f;
}

void SetFloatProp(TuControlBase& AObj, PPropInfo AInfo, float AValue) {
    if (AInfo && AInfo->SetFloat) AInfo->SetFloat(AObj, AValue);
}

std::string GetStrProp(const TuControlBase& AObj, PPropInfo AInfo) {
    return AInfo && AInfo->GetText ? AInfo->GetText(AObj) : std::string();
}

// AObj must be of the class the entry was built for, since the builders' accessors downcast with
// an unchecked static_cast.
void SetStrProp(TuControlBase& AObj, PPropInfo AInfo, const std::string& AValue) {
    if (AInfo && AInfo->SetText) AInfo->SetText(AObj, AValue);
}

} // namespace tarvo
