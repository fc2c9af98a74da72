// The get and set modules, and the element reads and writes of the object
// module they run in their blocks.
#include <algorithm>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatchModel.h"
#include "engine/structure/uRackInOutHost.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "modules/utility/pgObject.h"

namespace tarvo {

// ---- Element reads and writes (the caller's block; the object's lock) ----

bool TpgModule_Object::ReadField(int32_t AIndex, int32_t AField, TEVT& AOut) {
    // The caller must hold the object's lock, since Fsize, the field types and the rows of values
    // are read here without taking it; Get's Process does so around all its fields. An index of -1
    // asks for the whole column, 0 to Fsize - 1 for one element. When false is returned AOut has
    // not been touched.
    if (AField < 0 || AField >= FnbFields) {
        TraceFieldOutOfRange();
        return false;
    }
    if (AIndex == -1) {
        switch (FieldType(AField)) {
        case oftString: {
            std::vector<std::string> items;
            for (int32_t e = 0; e < Fsize; ++e)
                items.push_back(values[size_t(e)][size_t(AField)]->EVT->GetText());
            AOut.SetText(JoinCommaText(items, true));
            break;
        }
        case oftArray: {
            // The lengths are summed in 64 bits: 8192 elements of 1048576 cells make 2^33, more
            // than int32_t holds. A NULL value has a negative length and counts as 0, so lengths
            // 3, NULL and 2 give 5 cells.
            int64_t total = 0;
            for (int32_t e = 0; e < Fsize; ++e)
                total += std::max(values[size_t(e)][size_t(AField)]->EVT->Flen, 0);
            AOut.setLen(int32_t(std::min<int64_t>(total, ArrayLenLimit)));
            int32_t at = 0;
            // Elements are laid end to end with no record of where one stops. Both loops also test
            // AOut.Flen, because the total may have been cut to ArrayLenLimit and writing must
            // stop there.
            for (int32_t e = 0; e < Fsize && at < AOut.Flen; ++e) {
                const TEVT& v = *values[size_t(e)][size_t(AField)]->EVT;
                for (int32_t k = 0; k < v.Flen && at < AOut.Flen; ++k)
                    AOut.SetRawCell(at++, v.RawCell(k));
            }
            break;
        }
        default:
            AOut.setLen(Fsize);
            for (int32_t e = 0; e < Fsize; ++e) {
                const TEVT& v = *values[size_t(e)][size_t(AField)]->EVT;
                // One cell per element, its first. An empty or NULL element yields 0 instead of
                // being left out, so that cell e still belongs to element e.
                AOut.SetRawCell(e, v.Flen > 0 ? v.RawCell(0) : 0);
            }
        }
        return true;
    }
    if (AIndex >= 0 && AIndex < Fsize) {
        values[size_t(AIndex)][size_t(AField)]->EVT->copyto(AOut);
        return true;
    }
    TraceIndexOutOfRange();
    return false;
}

void TpgModule_Object::WriteField(int32_t AIndex, int32_t AField, const TEVT& ASrc) {
    if (AField < 0 || AField >= FnbFields) {
        TraceFieldOutOfRange();
        return;
    }
    // A NULL inlet holds no value this block: nothing to write.
    if (ASrc.Flen < 0) return;
    // The field and NULL checks come before this line so that their early returns have no lock to
    // release. From here the way out is the UnLock at the end.
    Lock(locker, this);
    try {
        if (AIndex == -1) {
            const int32_t type = FieldType(AField);
            std::vector<std::string> items;
            if (type == oftString) items = SplitCommaText(ASrc.GetText(), true);
            // Array cells are shared out evenly and a remainder is dropped: 10 cells over 4
            // elements give 2 each, element 3 takes cells 6 and 7, and cells 8 and 9 go unused.
            // With fewer cells than elements the share is 0 and every element becomes empty. The
            // test on Fsize avoids a division by zero in an empty table.
            const int32_t per = Fsize > 0 ? ASrc.Flen / Fsize : 0;
            for (int32_t e = 0; e < Fsize; ++e) {
                TEVT& el = *values[size_t(e)][size_t(AField)]->EVT;
                if (type == oftString) {
                    // A list shorter than the table sets the remaining elements to empty strings
                    // instead of leaving their old text.
                    el.SetText(size_t(e) < items.size() ? items[size_t(e)] : std::string());
                } else if (type == oftArray) {
                    el.setLen(per);
                    for (int32_t k = 0; k < per; ++k)
                        el.SetRawCell(k, ASrc.RawCell(e * per + k));
                } else {
                    el.setLen(1);
                    el.SetRawCell(0, PatternAt(ASrc, e));
                }
            }
        } else if (AIndex >= 0 && AIndex < Fsize) {
            ASrc.copyto(*values[size_t(AIndex)][size_t(AField)]->EVT);
        } else if (ExpertPolicy.GodMode.IsOn()) {
            TraceIndexOutOfRange();
        }
    } catch (const std::exception& E) {
        // Caught here because the lock is released by a plain call: an exception that left the
        // method would skip UnLock and leave the object locked.
        TraceExceptionObjProc(this, "WriteField", E);
    }
    UnLock(locker);
}

// ---- TpgModule_Object_Get ----

TpgModule_Object_Get::~TpgModule_Object_Get() {
    // Taken out under the list's lock, so a thread walking the list under that lock cannot meet a
    // module that has already gone.
    std::lock_guard g(GetModuleListLock());
    std::vector<TpgModule_Object_Get*>& l = GetModuleList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void TpgModule_Object_Get::CreateControls() {
    TpgModule_Object_Common::CreateControls();
    // One method builds both kinds: value controls are outlets for a get module and inlets for a
    // set module. The cast sees the real type because the object is fully constructed by now; in
    // this class's constructor it would not.
    const bool set = dynamic_cast<TpgModule_Object_Set*>(this) != nullptr;
    HasPassIfChangedOutputOption = !set;
    HasPassIfChangedInputOption = set;
    // -1 selects the whole column and 8191 is the last place in a table of ObjectMaxElements.
    index = TArrTerm(*this, FloatField(*this, "index", "%.0f"), true, false).Range(-1, 8191).NoCallBack();
    for (int32_t n = 0; n < FnbFields; ++n) {
        const std::string k = std::to_string(n);
        TuListBox* b = ComboBox(*this, "field-" + k, {});
        TArrTerm(*this, b, true, false, false).Id(idField);
        field.push_back(b);
        TArrTerm t(*this, FloatField(*this, "value-" + k), set, !set);
        t.Unbounded().SavedAs("value-" + k).Len(1);
        if (set)
            t.Id(TpgModule_Object_Set::idValueIn).Direct();
        else
            t.NoCallBack();
        t.Get()->ColorDialogEnabled = LongBoolTrue;
        value.push_back(t.Get());
        // field, value and EVTtmp grow together, and entry n of each belongs to the same slot;
        // UpdateFields and Process rely on their equal lengths.
        EVTtmp.emplace_back(this, 1);
    }
    {
        std::lock_guard g(GetModuleListLock());
        // Registered after the loop, so a walk over the list finds the module with its selectors
        // and values in place.
        GetModuleList().push_back(this);
    }
    SetBackColor(Palette(clArrayModuleColor));
}

void TpgModule_Object_Get::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    if (HasPassIfChangedOutputOption) {
        AddLineCaption(t, "pass if changed", 0);
        AddLineLongBool(t, &AddPassIfChangedOutput, "add pass if changed at the output");
    }
    if (HasPassIfChangedInputOption) {
        AddLineCaption(t, "pass if changed", 0);
        AddLineLongBool(t, &AddPassIfChangedInput, "add pass if changed at the input");
    }
    AddLineCaption(t, "automatic index", 0);
    // The item order is the case numbering in ApplyAutoIndex, and item 0 falls to its default
    // branch.
    AddLineComboBox(t, &autoIndexMode, "auto index",
                    "no auto index,poly voice num - 1,rack num - 1,patch num - 1");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idAutoIndex);
}

void TpgModule_Object_Get::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && (WParam == idField || WParam == idUpdateFields))
        UpdateFields();
    else if (LParam == 0 && WParam == idAutoIndex)
        ApplyAutoIndex();
    else
        TpgModule_Object_Common::CallBack(Sender, Msg, WParam, LParam);
}

void TpgModule_Object_Get::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgModule_Object_Common::LoadData(AIniFile, nam);
    // Done after the base class has loaded, so that the selectors, captions and index follow the
    // loaded state.
    UpdateFields();
    ApplyAutoIndex();
}

void TpgModule_Object_Get::SetObjectName() {
    const std::string name = NameFromInlet();
    int32_t found = -1;
    {
        // Exclusive, because FName and BoundId must change together with respect to ObjectRemoved,
        // which runs under the same lock. Otherwise an object could be destroyed between the
        // lookup and the store, and the module would keep a dead id. An id of 0 means unbound, as
        // no object has it.
        std::unique_lock g(ObjectListLock());
        FName = name;
        found = FindObjectByName(name);
        BoundId = found >= 0 ? ObjectList()[size_t(found)]->ObjectId : 0;
        FLostObject = false;
    }
    if (found < 0 && !name.empty())
        TraceWarning(tarvo::Translate("warning_module_object_not_found") + ":" + name);
    // The controls change on the main thread.
    if (OnMainThreadOrPost(idUpdateFields)) UpdateFields();
}

// Takes no list lock itself: the caller holds it, and locking the same shared_mutex twice on one
// thread is undefined. The dying object must already be out of the list, or the lookup by name
// could bind to it again.
void TpgModule_Object_Get::ObjectRemoved(uint64_t AId) {
    if (BoundId != AId) return;
    const int32_t found = FindObjectByName(FName);
    BoundId = found >= 0 ? ObjectList()[size_t(found)]->ObjectId : 0;
    if (found < 0) FLostObject = true;
}

// Ends the lost state and refreshes the controls. BoundId is left as it is and UpdateFields reads
// it, so the binding must be set before the call.
void TpgModule_Object_Get::ObjectFound() {
    FLostObject = false;
    if (OnMainThreadOrPost(idUpdateFields)) UpdateFields();
}

void TpgModule_Object_Get::UpdateFields() {
    // Main thread: the object's field list, types and names change only
    // there, and it destroys objects, so they are read as they are.
    std::string list;
    std::vector<int32_t> types;
    std::vector<std::string> names;
    bool bound = false;
    {
        // The object's data is copied first and the list lock released before the edit guard is
        // taken, so the two are not held together.
        std::shared_lock g(ObjectListLock());
        if (TpgModule_Object* o = FindObjectById(BoundId)) {
            bound = true;
            list = o->FFieldCommaText;
            for (int32_t f = 0; f < o->FnbFields; ++f) {
                types.push_back(o->FieldType(f));
                names.push_back(o->FieldName(f));
            }
        }
    }
    {
        TModuleEditGuard eg(this);
        for (size_t n = 0; n < field.size(); ++n) {
            // The list is set before the item index is read, so the index is judged against the
            // current fields. With types float and string, item 1 makes the control a string
            // captioned with the second field's name. An unbound module gets an empty list and
            // float controls.
            field[n]->SetCommaText(list);
            const int32_t f = field[n]->getItemIndex();
            const bool exists = bound && f >= 0 && f < int32_t(types.size());
            TuFader* v = value[n];
            const uint32_t flow = exists ? FieldTypeToFlowType(types[size_t(f)]) : DATA_FLOAT;
            v->SetFlowType(flow);
            if (exists) v->FormatString = FieldTypeToFormat(types[size_t(f)]);
            v->AllowZeroLenAsInput = flow == ARRAY ? LongBoolTrue : 0;
            v->SetCaption(exists ? names[size_t(f)] : std::string("unknow"));
        }
    }
    NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = Patch())
        if (TuControlBase* c = p->PatchControl()) c->uFullPaint();
}

void TpgModule_Object_Get::ApplyAutoIndex() {
    TuModuleOwner* p = Patch();
    int32_t v = 0;
    switch (autoIndexMode) {
    case 1:
        // Voice 3 gives index 2. Where the patch is missing or of another type, the cast yields
        // null and the index stays 0.
        if (auto* m = dynamic_cast<TPatchModel*>(p)) v = m->PolyOrder - 1;
        break;
    case 2:
        if (TuModuleOwner* root = p ? p->getRootPatch() : nullptr)
            if (TuRackStripHost* h = RackHostOf(root->ParentRack())) v = h->RackOrder() - 1;
        break;
    case 3:
        if (auto* m = dynamic_cast<TPatchModel*>(p ? p->getRootPatch() : nullptr)) v = m->PatchOrder;
        break;
    default:
        index->SetEnabled(true);
        return;
    }
    // Process reads the index in the block, so its length and value are changed together under the
    // guard. The control is disabled because its value now comes from the mode.
    TModuleEditGuard g(this);
    index->SetEnabled(false);
    index->EVT->setLen(1);
    index->EVT->SetArrayValue(0, float(v));
}

void TpgModule_Object_Get::Process() {
    if (FLostObject) {
        // The object is gone and no other has the name: nothing passes.
        if (!FLostTraced) {
            // FName is rewritten under the exclusive list lock by SetObjectName, so reading it
            // here needs the shared one.
            std::shared_lock g(ObjectListLock());
            TraceWarning(tarvo::Translate("warning_module_object_not_found") + ":" + FName);
        }
        FLostTraced = true;
        for (TuFader* v : value)
            v->EVT->SetNULL();
        return;
    }
    // Cleared once the module is no longer lost, so that a later loss is traced again.
    FLostTraced = false;
    WithObject(BoundId, [&](TpgModule_Object& o) {
        const int32_t i = index->EVT->GetIntegerValue();
        // Held across all fields, so the outlets show one state of the record and no write by a
        // set module falls between two of them. WithObject has released the list lock by now,
        // which keeps the two locks in order.
        Lock(o.locker, this);
        try {
            for (size_t n = 0; n < value.size(); ++n) {
                TEVT& out = *value[n]->EVT;
                o.ReadField(i, field[n]->getItemIndex(), out);
                if (AddPassIfChangedOutput) {
                    // EVTtmp[n] holds the last value passed. Reads of 5, 5 and 7 send 5, NULL and
                    // 7; the copy is renewed only when the value differs.
                    if (out.Compare(EVTtmp[n]))
                        out.SetNULL();
                    else
                        out.copyto(EVTtmp[n]);
                }
                value[n]->NeedUpdate = LongBoolTrue;
            }
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "Process", E);
        }
        UnLock(o.locker);
    });
}

// ---- TpgModule_Object_Set ----

void TpgModule_Object_Set::CreateControls() {
    // Nothing to add: the base method detects a set module and builds inlets that report
    // idValueIn.
    TpgModule_Object_Get::CreateControls();
}

void TpgModule_Object_Set::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A value arriving at an inlet only raises the flag; the write itself waits for the next
    // block. One flag serves all inlets, so a change in one field sends them all.
    if (LParam == 0 && WParam == idValueIn)
        needSend = true;
    else
        TpgModule_Object_Get::CallBack(Sender, Msg, WParam, LParam);
}

void TpgModule_Object_Set::Process() {
    if (AddPassIfChangedInput && !needSend) return;
    // Cleared before the inlets are read: a value that arrives during the writes raises the flag
    // again and goes out in the next block. Clearing it afterwards would lose that value.
    needSend = false;
    WithObject(BoundId, [&](TpgModule_Object& o) {
        const int32_t i = index->EVT->GetIntegerValue();
        for (size_t n = 0; n < value.size(); ++n)
            o.WriteField(i, field[n]->getItemIndex(), *value[n]->EVT);
    });
}

} // namespace tarvo
