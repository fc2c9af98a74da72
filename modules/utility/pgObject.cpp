// The object module, the base it shares with the get and set modules, and
// the object list.
#include "modules/utility/pgObject.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "controls/values/uPresetFades.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "modules/operators/pgTerminalBuilder.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

// Any value without a case of its own, such as a type index unknown here, is treated as a float
// field.
uint32_t FieldTypeToFlowType(int32_t AType) {
    switch (AType) {
    case oftInteger:
        return INTEGER;
    case oftColor:
        return COLOR;
    case oftString:
        return TEXT;
    case oftArray:
        return ARRAY;
    default:
        return DATA_FLOAT;
    }
}

// Colors and strings get no number format; arrays fall to the default and share "%g" with floats.
std::string FieldTypeToFormat(int32_t AType) {
    switch (AType) {
    case oftInteger:
        return "%.0f";
    case oftColor:
    case oftString:
        return "";
    default:
        return "%g";
    }
}

// Guards the object list and the objects' FName. Where several locks are needed, the code here
// takes this one first, then an object's locker or the get modules' lock; keep that order, or two
// threads can block each other.
std::shared_mutex& ObjectListLock() {
    static std::shared_mutex m;
    return m;
}

std::vector<TpgModule_Object*>& ObjectList() {
    static std::vector<TpgModule_Object*> l;
    return l;
}

// Takes no lock itself: SetObjectName calls it while holding ObjectListLock, which is not
// recursive. The index holds only as long as the caller keeps that lock. Of two objects with the
// same name, the one listed first is found.
int32_t FindObjectByName(const std::string& Name) {
    const std::vector<TpgModule_Object*>& l = ObjectList();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i]->FName == Name) return int32_t(i);
    return -1;
}

// Id 0 stands for "not bound"; NextObjectId starts at 1, so no object carries it. As with the
// search by name, the caller must hold the list lock.
TpgModule_Object* FindObjectById(uint64_t Id) {
    if (Id == 0) return nullptr;
    for (TpgModule_Object* o : ObjectList())
        if (o->ObjectId == Id) return o;
    return nullptr;
}

// When both list locks are needed, this one is taken after ObjectListLock.
std::mutex& GetModuleListLock() {
    static std::mutex m;
    return m;
}

std::vector<TpgModule_Object_Get*>& GetModuleList() {
    static std::vector<TpgModule_Object_Get*> l;
    return l;
}

void UpdateAllGetModules() {
    std::vector<TpgModule_Object_Get*> all;
    {
        // The lock covers only the copy, so UpdateFields runs without it and may take locks of its
        // own.
        std::lock_guard g(GetModuleListLock());
        all = GetModuleList();
    }
    // Main thread: get modules are destroyed only here, so the copy stays valid.
    for (TpgModule_Object_Get* m : all)
        m->UpdateFields();
}

// ---- TuObjectElement ----

void TuObjectElement::SetColorValue(TAlphaColor Avalue, int32_t AIndex) {
    // Ordinary writes, and elements that belong to no object, take the plain path without trying
    // the lock.
    if (!Object || !InPresetFadeStep()) {
        TuFader::SetColorValue(Avalue, AIndex);
        return;
    }
    // The fade step holds the fade lock; the loader holds the object's lock
    // while it queues fades: only try it.
    if (!TryLock(Object->locker, Object)) {
        // The write is dropped for this step and reported as refused; waiting here could deadlock
        // with a loader that holds the object's lock and wants the fade lock.
        PresetFadeWriteRefused();
        return;
    }
    TuFader::SetColorValue(Avalue, AIndex);
    UnLock(Object->locker);
}

// ---- TpgModule_Object_Common ----

TpgModule_Object_Common::~TpgModule_Object_Common() {
    // Base destructors run last, so the locker is still there when the object's own destructor
    // locks it to empty the table.
    FreeLocker(locker);
}

void TpgModule_Object_Common::onQuery() {
    SetCaption("Object");
    QueryLabel1 = "Number of Fields";
    QueryMinValue1 = 1;
    QueryMaxValue1 = ObjectMaxFields;
    QueryDefaultValue1 = 1;
}

void TpgModule_Object_Common::CreateControls() {
    // A damaged file may store any answer.
    FnbFields = std::clamp(QueryIdx1, 1, ObjectMaxFields);
    CreateLocker(locker, this, "object");
    ObjectName = TArrTerm(*this, TuFader::CreateTextField(this, "name", "", 0, 0), true, false, false)
                     .Direct()
                     .Id(idObjectName);
}

void TpgModule_Object_Common::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only messages with LParam 0 are the module's own; others go on to TuModule even when their
    // WParam equals idObjectName.
    if (LParam == 0 && WParam == idObjectName)
        SetObjectName();
    else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgModule_Object_Common::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The name first: a get module's field selectors take their items from
    // the object before their choice is loaded.
    ObjectName->LoadData(AIniFile, nam);
    SetObjectName();
    TuModule::LoadData(AIniFile, nam);
}

std::string TpgModule_Object_Common::NameFromInlet() const {
    // Names are compared exactly elsewhere, so the case is levelled here: "lamp" and "Lamp" both
    // become "LAMP" and mean the same object. Without a name inlet the result is empty.
    return UpperCaseASCII(TrimControls(ObjectName ? ObjectName->EVT->GetText() : std::string()));
}

// True tells the caller to do the work itself now. Otherwise the id is posted to the main queue
// with LParam 0 and comes back through CallBack, so WParam must be an id that CallBack handles.
// Without a message handler nothing is posted.
bool TpgModule_Object_Common::OnMainThreadOrPost(intptr_t WParam) {
    if (IsMainThread()) return true;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)), 0,
                        WParam, 0, 0);
    return false;
}

void TpgModule_Object_Common::SetObjectName() {
    // The inlet is read before the lock is taken, so the lock covers just the assignment.
    const std::string name = NameFromInlet();
    std::unique_lock g(ObjectListLock());
    FName = name;
}

// ---- TpgModule_Object ----

uint64_t TpgModule_Object::NextObjectId() {
    // Atomic, so objects made on different threads still get different ids. An id is not handed
    // out again after its object is gone, unlike an address, which a new object may reuse.
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Tears down in a fixed order: leave the list so that no search finds the object, unbind its get
// modules, wait for threads that still pin it, empty the table, and only then free the elements.
TpgModule_Object::~TpgModule_Object() {
    std::vector<TpgModule_Object_Get*> rebound;
    {
        std::unique_lock g(ObjectListLock());
        std::vector<TpgModule_Object*>& l = ObjectList();
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        // Taken while the list lock is still held, so no get module can be bound to this object by
        // name between its removal and this loop.
        std::lock_guard gg(GetModuleListLock());
        for (TpgModule_Object_Get* m : GetModuleList())
            if (m->BoundId == ObjectId) {
                m->ObjectRemoved(ObjectId);
                rebound.push_back(m);
            }
    }
    // Nobody finds the object any more; wait for those that found it before.
    while (FPins.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The rows are swapped out and Fsize set to 0 under the lock; the elements are then freed
    // outside it, where no reader can reach them through the table.
    Lock(locker, this);
    std::vector<std::vector<TuObjectElement*>> rows;
    rows.swap(values);
    Fsize = 0;
    UnLock(locker);
    for (auto& row : rows)
        for (TuObjectElement* c : row) {
            // A running fade may still target this array, so it is stopped before the control that
            // owns the data is freed.
            SetFadeInactiveForArray(this, &c->EVT->DATA);
            c->Free();
        }
    // Runs after both list locks are released, since UpdateFields is called on modules that were
    // only marked as unbound above.
    for (TpgModule_Object_Get* m : rebound)
        m->UpdateFields();
}

void TpgModule_Object::CreateControls() {
    // The base comes first: it sets FnbFields and creates the locker that ReadFieldTypes and
    // SetObjectSize use below.
    TpgModule_Object_Common::CreateControls();
    // Turns on the duplicate test in SetObjectName.
    TestDiplicateName = true;
    DontNeedProcess = true;
    HasSaveInPresetOptions = SavedInPreset = HasFadePresetOptions = FadePresets = LongBoolTrue;
    ObjectSize = TArrTerm(*this, IntField(*this, "num of elements"), true, false, false)
                     .Range(0, ObjectMaxElements)
                     .ValueDefault(1)
                     .Id(idObjectSize);
    CreateResetInlet();
    SetSeparator(ResetBtn, true, "");
    // The reset inlets need no callback: doReset reads their values when it runs.
    resetSize = TArrTerm(*this, IntField(*this, "reset size"), true, false, false)
                    .Range(0, ObjectMaxElements)
                    .ValueDefault(1)
                    .NoCallBack();
    {
        // Listed once: a rebuild runs this again on the listed module.
        std::unique_lock g(ObjectListLock());
        std::vector<TpgModule_Object*>& l = ObjectList();
        if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
    }
    // A rebuild runs this again: the lists hold only the controls made now.
    FieldNames.clear();
    FieldTypes.clear();
    resetValues.clear();
    resetSizes.clear();
    for (int32_t n = 0; n < FnbFields; ++n) {
        const std::string k = std::to_string(n);
        FieldNames.push_back(
            TArrTerm(*this, TuFader::CreateTextField(this, "name-" + k, "", 0, 0), true, false, false)
                .Id(idFieldName)
                .Sep());
        TuListBox* t = TuListBox::CreateComboBox(this, "type-" + k, 0, 0, ObjectFieldTypeItems);
        TArrTerm(*this, t, true, false, false).Id(idFieldType);
        FieldTypes.push_back(t);
        TuFader* r = TArrTerm(*this, ArrayField(*this, "reset value-" + k), true, false, false)
                         .Unbounded()
                         .NoCallBack();
        r->ColorDialogEnabled = LongBoolTrue;
        resetValues.push_back(r);
        resetSizes.push_back(TArrTerm(*this, IntField(*this, "reset size-" + k), true, false, false)
                                 .Range(0, 16384)
                                 .ValueDefault(1)
                                 .NoCallBack());
    }
    // The types must be read before the size is applied, because ApplySize gives new elements
    // their flow type from FTypes.
    ReadFieldTypes();
    SetObjectSize();
    SetBackColor(Palette(clArrayModuleColor));
}

void TpgModule_Object::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TpgModule_Object_Common::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idObjectSize:
        SetObjectSize();
        break;
    // Posted by SetObjectSize from another thread. It shows the latest FShownSize, not the size at
    // posting time, so several queued messages all end on the newest value.
    case idShowSize:
        ObjectSize->SetValueNoCallBack(float(FShownSize.load()));
        break;
    case idFieldName:
        UpdateFieldCommaText();
        UpdateAllGetModules();
        break;
    case idFieldType:
        // FTypes is refreshed before the get modules are told, so they find the new types when
        // they update.
        ReadFieldTypes();
        UpdateFieldCommaText();
        UpdateAllGetModules();
        UpdateResetValueTypes();
        break;
    default:
        TpgModule_Object_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

std::string TpgModule_Object::GetCaption() const {
    std::string s;
    {
        // FName may be rewritten by SetObjectName, so it is read under the shared lock.
        std::shared_lock g(ObjectListLock());
        s = FCaption + ": " + FName;
    }
    if (!FModuleUserName.empty()) s += " " + FModuleUserName;
    return s;
}

// Renames the object, then binds the get modules that wait for this name. Binding happens under
// the locks, while ObjectFound, the trace and the repaint follow after their release.
void TpgModule_Object::SetObjectName() {
    const std::string name = NameFromInlet();
    bool duplicated = false;
    std::vector<TpgModule_Object_Get*> bound;
    {
        // Written under both locks: the list's readers and the sections read it.
        std::unique_lock g(ObjectListLock());
        // Cleared first so that the search cannot find this object itself; a hit is then another
        // object with the same name.
        FName.clear();
        duplicated = TestDiplicateName && !name.empty() && FindObjectByName(name) >= 0;
        Lock(locker, this);
        FName = name;
        UnLock(locker);
        // Modules that wait for this name (loaded before the object was
        // named, or left by their object) find it now.
        std::lock_guard gg(GetModuleListLock());
        for (TpgModule_Object_Get* m : GetModuleList())
            if (!name.empty() && m->BoundId == 0 && m->FName == name && FindObjectByName(name) >= 0) {
                // Binds to the first listed object with the name, which for a duplicate may be the
                // other one. The id is stored rather than a pointer, so a later lookup of a
                // destroyed object gives null.
                m->BoundId = ObjectList()[size_t(FindObjectByName(name))]->ObjectId;
                bound.push_back(m);
            }
    }
    for (TpgModule_Object_Get* m : bound)
        m->ObjectFound();
    if (duplicated) TraceWarning(tarvo::Translate("warning_module_object_duplicated") + ":" + name);
    NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = Patch())
        if (TuControlBase* c = p->PatchControl()) c->uFullPaint();
}

void TpgModule_Object::SetObjectSize() {
    ApplySize(ObjectSize->EVT->GetIntegerValue());
}

// Sets the size from code instead of from the inlet, and may run off the main thread. The inlet is
// updated without its callback, which would otherwise apply the size a second time.
void TpgModule_Object::SetObjectSize(int32_t n) {
    n = std::clamp(n, 0, ObjectMaxElements);
    // The inlet's setter takes the patch lock: elsewhere than on the main
    // thread it is shown from there.
    FShownSize = n;
    if (OnMainThreadOrPost(idShowSize)) ObjectSize->SetValueNoCallBack(float(n));
    ApplySize(n);
}

void TpgModule_Object::ApplySize(int32_t n) {
    // Held for the whole resize, so the row count read below stays true while the locker is
    // released to make new controls. Without it, two growing calls could both append their rows.
    std::lock_guard one(FResize);
    n = std::clamp(n, 0, ObjectMaxElements);
    Lock(locker, this);
    const int32_t old = int32_t(values.size());
    std::vector<int32_t> types = FTypes;
    if (n < old) {
        // Readers check against Fsize under the lock: the rows leave the
        // table before they are freed.
        Fsize = n;
        // Moves the surplus rows out: going from 5 to 3 takes rows 3 and 4. They are freed after
        // UnLock, so readers are not held up meanwhile.
        std::vector<std::vector<TuObjectElement*>> gone(std::make_move_iterator(values.begin() + n),
                                                        std::make_move_iterator(values.end()));
        values.resize(size_t(n));
        UnLock(locker);
        for (auto& row : gone)
            for (TuObjectElement* c : row) {
                SetFadeInactiveForArray(this, &c->EVT->DATA);
                c->Free();
            }
        return;
    }
    UnLock(locker);
    if (n == old) return;
    // The controls are made outside the lock and join the table under it.
    // They have no owner: the table frees them, and no control list of the
    // module changes on the thread that resizes.
    std::vector<std::vector<TuObjectElement*>> rows(size_t(n - old));
    for (auto& row : rows)
        for (int32_t f = 0; f < FnbFields; ++f) {
            auto* c = TuFader::CreateFader<TuObjectElement>(nullptr, 0, 0, 0, 0, "");
            c->Object = this;
            c->EVT->MinMaxNoLimit = LongBoolTrue;
            // Uses the copy of FTypes taken under the lock; a field beyond its end gets type 0.
            c->EVT->FlowType = FieldTypeToFlowType(f < int32_t(types.size()) ? types[size_t(f)] : 0);
            row.push_back(c);
        }
    Lock(locker, this);
    for (auto& row : rows)
        values.push_back(std::move(row));
    // Raised last, so Fsize never exceeds the rows present in the table.
    Fsize = int32_t(values.size());
    UnLock(locker);
}

void TpgModule_Object::ReadFieldTypes() {
    std::vector<int32_t> t;
    for (TuListBox* b : FieldTypes)
        t.push_back(std::max(b->getItemIndex(), 0));
    Lock(locker, this);
    FTypes = std::move(t);
    UnLock(locker);
}

void TpgModule_Object::UpdateFieldCommaText() {
    std::vector<std::string> items;
    for (TuFader* f : FieldNames) {
        std::string s = f->EVT->GetText();
        if (!s.empty()) items.push_back(std::move(s));
    }
    // The text is built outside the lock; inside it there is only a move, so readers wait as
    // briefly as possible.
    std::string text = JoinCommaText(items, true);
    Lock(locker, this);
    FFieldCommaText = std::move(text);
    UnLock(locker);
}

std::string TpgModule_Object::FieldName(int32_t f) const {
    if (f < 0 || f >= int32_t(FieldNames.size())) return "unknow";
    return FieldNames[size_t(f)]->EVT->GetText();
}

void TpgModule_Object::UpdateResetValueTypes() {
    {
        // The guard ends with this block, before the repaint is requested.
        TModuleEditGuard g(this);
        for (size_t f = 0; f < resetValues.size(); ++f) {
            const int32_t t = std::max(FieldTypes[f]->getItemIndex(), 0);
            resetValues[f]->SetFlowType(FieldTypeToFlowType(t));
            resetValues[f]->FormatString = FieldTypeToFormat(t);
        }
    }
    NeedFullRepaint = LongBoolTrue;
    if (TuModuleOwner* p = Patch())
        if (TuControlBase* c = p->PatchControl()) c->uFullPaint();
}

void TpgModule_Object::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Loading first fills the inlets; the steps after it carry their values into the state that
    // readers use. Types come before the size, as new rows need them, and the get modules are
    // updated last, when names, types and size are all in place.
    TpgModule_Object_Common::LoadData(AIniFile, nam);
    ReadFieldTypes();
    UpdateFieldCommaText();
    UpdateResetValueTypes();
    SetObjectSize();
    UpdateAllGetModules();
}

void TpgModule_Object::doReset() {
    // Resizes before taking the lock, because ApplySize locks for itself. The loop below reads
    // Fsize again under the lock, so a resize in between does no harm.
    SetObjectSize(resetSize->EVT->GetIntegerValue());
    // The reset texts are split before the lock.
    std::vector<std::vector<std::string>> lines(static_cast<size_t>(FnbFields));
    for (int32_t f = 0; f < FnbFields; ++f)
        lines[size_t(f)] = SplitCommaText(resetValues[size_t(f)]->EVT->GetText(), true);
    Lock(locker, this);
    for (int32_t e = 0; e < Fsize; ++e)
        for (int32_t f = 0; f < FnbFields; ++f) {
            TEVT& el = *values[size_t(e)][size_t(f)]->EVT;
            if (FieldType(f) == oftString) {
                const auto& l = lines[size_t(f)];
                // Texts repeat over the elements: with 3 texts, element 4 gets text 4 % 3 = 1. An
                // empty list gives an empty string, which also avoids a modulo by zero.
                el.SetText(l.empty() ? std::string() : l[size_t(e) % l.size()]);
                continue;
            }
            const TEVT& r = *resetValues[size_t(f)]->EVT;
            const int32_t len =
                std::clamp(resetSizes[size_t(f)]->EVT->GetIntegerValue(), 0, ObjectMaxValueLen);
            el.setLen(len);
            // The reset array is laid out by cell, then by element: with Fsize 4, cell 2 of
            // element 1 takes position 1 + 2 * 4 = 9. The position is computed in 64 bits, since
            // cell times size can grow large.
            for (int32_t k = 0; k < len; ++k)
                el.SetRawCell(k, PatternAt(r, int64_t(e) + int64_t(k) * Fsize));
        }
    UnLock(locker);
}

void TpgModule_Object::TraceFieldOutOfRange() const {
    TraceErrorModule("field out of range", "name : " + FName);
}

void TpgModule_Object::TraceIndexOutOfRange() const {
    TraceErrorModule("index out of range", "name : " + FName);
}

void TpgModule_Object::SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) {
    // Only tried, for the same reason as in TuObjectElement::SetColorValue: a fade step must not
    // wait for the object's lock. A refused write is reported and the array stays unchanged.
    if (!TryLock(locker, this)) {
        PresetFadeWriteRefused();
        return;
    }
    TuPanel::SetArrayFade(ATargArray, AIndex, value);
    UnLock(locker);
}

void ObjectKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgModule_Object>(Out, {826, "TpgModule_Object", "OBJ", "Data"});
    AddKind<TpgModule_Object_Get>(Out, {827, "TpgModule_Object_Get", "OBJ Get", "Data"});
    AddKind<TpgModule_Object_Set>(Out, {828, "TpgModule_Object_Set", "OBJ Set", "Data"});
    AddKind<TpgModule_Object_Save_Load_File>(Out, {829, "TpgModule_Object_Save_Load_File", "OBJ Save Load File", "Data"});
}

} // namespace tarvo
