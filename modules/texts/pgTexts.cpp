/*
 * Creates the terminals that the comma-text modules share and gathers the folder's module kinds
 * for the type table.
 */
#include "modules/texts/pgTexts.h"

#include "core/model/uColors.h"
#include "modules/texts/pgCommaTextModule.h"

namespace tarvo {

void TpgCommaTextModule::BeginText() {
    Begin();
    SetBackColor(Palette(clTextModuleColor));
}

// The inlet is given FTriggerId as it stands now, so a module with an id of its own must set it
// first.
TArrTerm TpgCommaTextModule::TextInlet(const std::string& Capt, const std::string* SepCaption) {
    TArrTerm t(*this, TuFader::CreateTextField(this, Capt, "", 0, 0), true, false);
    // Code units are carried as they are, never clamped into the field's range.
    t.Unbounded().TakesEmpty().Direct().Id(FTriggerId);
    // A null pointer skips Sep; a pointer to an empty caption still calls it.
    if (SepCaption) t.Sep(*SepCaption);
    return t;
}

TArrTerm TpgCommaTextModule::TextOutlet(const std::string& Capt) {
    return std::move(TArrTerm(*this, TuFader::CreateTextField(this, Capt, "", 0, 0), false, true).Unbounded());
}

TArrTerm TpgCommaTextModule::IntTerm(const std::string& Capt, bool In, float Max) {
    TArrTerm t(*this, IntField(*this, Capt), In, !In);
    t.Range(0, Max).Unbounded().Quartic();
    return t;
}

std::vector<TModuleKind> TextModuleKinds() {
    std::vector<TModuleKind> k;
    CommaTextConversionKinds(k);
    CommaTextElementKinds(k);
    return k;
}

void RegisterTextModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, TextModuleKinds());
}

} // namespace tarvo
