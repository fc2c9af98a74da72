/*
 * Connects four buttons to reads and writes of a value store. A press arrives in CallBack as an
 * id, which picks the operation for Run; Run takes root, key and value name from the controls and
 * exchanges the value with the integer or text field. Failures of all four operations end in one
 * trace.
 */
#include "modules/network/pgRegistry.h"

#include <cmath>

#include "controls/standard/uButton.h"
#include "core/ini/uRegistryStore.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"

namespace tarvo {

namespace {

// Button ids: CreateControls gives them to the buttons and CallBack finds them again in WParam, so
// they must stay distinct from each other and from ids the base class handles.
constexpr intptr_t idSetInt = 0x7910, idGetInt = 0x7911, idSetString = 0x7912, idGetString = 0x7913;

} // namespace

void TpgSystem_Registry::CreateControls() {
    Begin(false);
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    root = ComboBox(*this, "root",
                    {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                     "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"});
    TArrTerm(*this, root, true, false);
    // A root is selected from the start, without a callback, so Run has a root text to pass on
    // before the user picks one.
    root->ForceItemIndexNoCallBack(0);
    key = TArrTerm(*this, TuFader::CreateTextField(this, "key", "SYSTEM\\CurrentControlSet", 0, 0), true,
                   false);
    valueName = TArrTerm(*this, TuFader::CreateTextField(this, "value name", "Parameter", 0, 0), true, false);
    valueInt = TArrTerm(*this, IntField(*this, "value integer"), true, true).Unbounded().Sep("integer");
    setValueInt = Button(*this, "set value integer");
    TArrTerm(*this, setValueInt, true, false).Id(idSetInt);
    getValueInt = Button(*this, "get value integer");
    TArrTerm(*this, getValueInt, true, false).Id(idGetInt);
    valueString =
        TArrTerm(*this, TuFader::CreateTextField(this, "value string", "", 0, 0), true, true).Sep("string");
    setValueString = Button(*this, "set value string");
    TArrTerm(*this, setValueString, true, false).Id(idSetString);
    getValueString = Button(*this, "get value string");
    TArrTerm(*this, getValueString, true, false).Id(idGetString);
}

bool TpgSystem_Registry::Run(TRegistryOperation AOperation) {
    // The store is looked up on each run, so setting Store takes effect with the next press.
    TRegistryStore& store = Store ? *Store : TRegistryStore::Program();
    // The controls are read at the time of the press; the selected text of the list, not its
    // index, names the root.
    const std::string r = root->GetSelectedText(), k = key->EVT->GetText(), n = valueName->EVT->GetText();
    std::string error;
    bool ok = true;
    switch (AOperation) {
    case TRegistryOperation::troSetInt:
        // The control's value is rounded to the nearest whole number, halves away from zero: 2.5
        // is written as 3 and -2.5 as -3.
        ok = store.WriteInteger(r, k, n, std::llround(double(valueInt->EVT->GetValue())), error);
        break;
    case TRegistryOperation::troSetString:
        ok = store.WriteString(r, k, n, valueString->EVT->GetText(), error);
        break;
    case TRegistryOperation::troGetInt:
        // The result is tested for presence, not for its value, so a stored 0 is found and shown
        // like any other integer.
        if (const auto v = store.ReadInteger(r, k, n))
            valueInt->SetValue(float(*v), false);
        else
            ok = false, error = "no integer \"" + n + "\" under " + r + "\\" + k;
        break;
    case TRegistryOperation::troGetString:
        if (const auto v = store.ReadString(r, k, n))
            valueString->EVT->SetText(*v);
        else
            ok = false, error = "no value \"" + n + "\" under " + r + "\\" + k;
        break;
    }
    // The write calls fill the error text themselves, while the read cases compose it here,
    // because an absent value comes back without a reason.
    if (!ok) TraceWarningModule("registry", error);
    return ok;
}

void TpgSystem_Registry::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // An id counts as a button press only with LParam 0; everything else goes on to the base
    // class, which the module needs for its other controls.
    if (LParam == 0 && WParam == idSetInt)
        Run(TRegistryOperation::troSetInt);
    else if (LParam == 0 && WParam == idGetInt)
        Run(TRegistryOperation::troGetInt);
    else if (LParam == 0 && WParam == idSetString)
        Run(TRegistryOperation::troSetString);
    else if (LParam == 0 && WParam == idGetString)
        Run(TRegistryOperation::troGetString);
    else
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
}

void RegistryKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgSystem_Registry>(Out, {791, "TpgSystem_Registry", "Registry", "Network"});
}

} // namespace tarvo
