#pragma once
// Objects: named tables of records that live in a patch. The object module
// ("OBJ") declares the fields (name and type each) and holds the elements,
// one value control per field and element; the get and set modules read and
// write one element or a whole column of a field every block; the file
// module saves the tables of all objects to one file and loads them back.
// The tables go into presets and object files as one section per object.
//
// Binding: a get or set module looks its object up by name when its name is
// set or it is loaded, and keeps the object's id, not its place in the list.
// When the bound object is destroyed the module looks the name up again; when
// no object has it any more, the get module's outlets pass nothing and the
// module traces once.
//
// Threads:
//   - The object list and the get-module list are changed on the main thread
//     (creation, destruction) under their own locks; every other thread
//     walks or searches them under the same locks (ObjectListLock first,
//     then an object's lock, never the other way).
//   - An object's lock (locker) guards its element table, Fsize and the field
//     types the block reads: the get and set modules' Process (patch thread),
//     the sections (preset thread, asynchronous queue) and resizing (main
//     thread) take it. Element controls are created and freed on the main
//     thread only; a resize asked elsewhere runs there and is waited for.
//   - The fade step writes faded values through SetArrayFade and the
//     element's SetColorValue, which only try the object's lock and write
//     again at the next step when it is busy (the loader queues fades while
//     it holds the object's lock).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/model/uLockers.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TpgModule_Object;
class TpgModule_Object_Get;

// Field types: the item index of a field's type selector.
enum TObjectFieldType : int32_t { oftFloat, oftInteger, oftColor, oftString, oftArray };
inline constexpr const char* ObjectFieldTypeItems = "float,integer,color,string,array";
inline constexpr int32_t ObjectMaxFields = 128;
inline constexpr int32_t ObjectMaxElements = 8192;
// The longest value an element takes from a section, a set module or a reset.
inline constexpr int32_t ObjectMaxValueLen = 1 << 20;

uint32_t FieldTypeToFlowType(int32_t AType);
std::string FieldTypeToFormat(int32_t AType);

// ---- Registries (process-wide, creation order) ----
std::shared_mutex& ObjectListLock();
// Guarded by ObjectListLock.
std::vector<TpgModule_Object*>& ObjectList();
// Position of the first object named Name (exact), -1 when none; the caller
// holds ObjectListLock (shared or exclusive).
int32_t FindObjectByName(const std::string& Name);
// The object of that id, null when none; the caller holds ObjectListLock.
TpgModule_Object* FindObjectById(uint64_t Id);
// Every get and set module; guarded by GetModuleListLock (taken after
// ObjectListLock when both are needed).
std::mutex& GetModuleListLock();
std::vector<TpgModule_Object_Get*>& GetModuleList();
// UpdateFields of every get and set module (main thread).
void UpdateAllGetModules();

// One value control of the element table: a fader whose colour writes from
// the fade step wait for the object's lock.
class TuObjectElement : public TuFader {
  public:
    using TuFader::TuFader;
    void SetColorValue(TAlphaColor Avalue, int32_t AIndex) override;
    TpgModule_Object* Object = nullptr;
};

class TpgModule_Object_Common : public TuModule {
  public:
    using TuModule::TuModule;
    enum : intptr_t { idObjectName = 0xA0000 };
    ~TpgModule_Object_Common() override;
    void onQuery() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // Re-reads the "name" inlet and binds (any thread).
    virtual void SetObjectName();

    int32_t FnbFields = 1;
    TuLocker* locker = nullptr;
    std::string FName;
    // The object the name resolves to, by id (0 none); get and set modules
    // read it in their block.
    std::atomic<uint64_t> BoundId{0};
    bool TestDiplicateName = false;
    TuFader* ObjectName = nullptr;
    bool HasPassIfChangedOutputOption = false;
    TLongBool AddPassIfChangedOutput = 0;
    bool HasPassIfChangedInputOption = false;
    TLongBool AddPassIfChangedInput = 0;

  protected:
    // FName from the "name" inlet (trimmed, upper-cased).
    std::string NameFromInlet() const;
    // The main thread runs the request now; others post it there.
    bool OnMainThreadOrPost(intptr_t WParam);
};

class TpgModule_Object : public TpgModule_Object_Common {
  public:
    using TpgModule_Object_Common::TpgModule_Object_Common;
    enum : intptr_t {
        idObjectSize = 0xB0001,
        idFieldName = 0xB0002,
        idFieldType = 0xB0003,
        idShowSize = 0xB00FF
    };
    ~TpgModule_Object() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;
    void doReset() override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    // Elements whose cell of AIsolated (wrapping) is not 0 keep their values
    // in a faded load; null isolates nothing.
    virtual void LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                    int32_t AScope, int32_t AShape, const TEVT* AIsolated);
    // The fade step's write into an element's values.
    void SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) override;
    void SetObjectName() override;

    // The element table to "num of elements" (any thread).
    void SetObjectSize();
    // The element table to n elements, shown in "num of elements" (any thread).
    void SetObjectSize(int32_t n);
    void UpdateFieldCommaText();
    void UpdateResetValueTypes();
    // Writes one element (AIndex >= 0) or the column (-1) of field AField from
    // ASrc (the set module's block, any thread).
    void WriteField(int32_t AIndex, int32_t AField, const TEVT& ASrc);
    // Reads them into AOut (the get module's block); false when out of range.
    bool ReadField(int32_t AIndex, int32_t AField, TEVT& AOut);
    // The field's type as the block sees it; the caller holds the lock.
    int32_t FieldType(int32_t f) const {
        return f >= 0 && f < int32_t(FTypes.size()) ? FTypes[size_t(f)] : 0;
    }
    std::string FieldName(int32_t f) const;
    void TraceFieldOutOfRange() const;
    void TraceIndexOutOfRange() const;

    // Unique among all objects of the process (never 0).
    const uint64_t ObjectId = NextObjectId();
    int32_t Fsize = 0;
    // Threads that use the object outside the list's lock (WithObject); the
    // destructor waits until none does.
    std::atomic<int32_t> FPins{0};
    std::string FFieldCommaText;
    TuFader* ObjectSize = nullptr;
    TuFader* resetSize = nullptr;
    std::vector<TuFader*> FieldNames;
    std::vector<TuListBox*> FieldTypes;
    std::vector<TuFader*> resetValues;
    std::vector<TuFader*> resetSizes;
    // Row e, column f: the value of field f in element e (under locker).
    std::vector<std::vector<TuObjectElement*>> values;

  private:
    static uint64_t NextObjectId();
    // The field types from their selectors into FTypes (under locker).
    void ReadFieldTypes();
    void ApplySize(int32_t n);
    std::atomic<int32_t> FShownSize{0};
    std::vector<int32_t> FTypes;
    // One resize at a time (they may come from several threads).
    std::mutex FResize;
};

// Runs F(object) for the object of that id, which cannot be destroyed
// meanwhile; false when there is none. F takes no patch lock (a destruction
// may hold one while it waits).
template <class F> bool WithObject(uint64_t AId, F&& f) {
    TpgModule_Object* o = nullptr;
    {
        std::shared_lock g(ObjectListLock());
        o = FindObjectById(AId);
        if (!o) return false;
        ++o->FPins;
    }
    struct TUnpin {
        TpgModule_Object* O;
        ~TUnpin() { --O->FPins; }
    } unpin{o};
    f(*o);
    return true;
}

class TpgModule_Object_Get : public TpgModule_Object_Common {
  public:
    using TpgModule_Object_Common::TpgModule_Object_Common;
    enum : intptr_t { idField = 0xD0000, idAutoIndex = 0xD0001, idUpdateFields = 0xD0002 };
    ~TpgModule_Object_Get() override;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void Process() override;
    void SetObjectName() override;
    // Field lists, flow types and captions from the bound object (main thread;
    // posted there from elsewhere).
    void UpdateFields();
    void ApplyAutoIndex();
    // Told by the bound object's destructor (main thread, list lock held):
    // binds again by name, or marks the module unbound.
    void ObjectRemoved(uint64_t AId);
    // Told by an object that took this module's name while it was unbound.
    void ObjectFound();

    TuFader* index = nullptr;
    std::vector<TuFader*> value;
    std::vector<TuListBox*> field;
    std::vector<TEVT> EVTtmp;
    int32_t autoIndexMode = 0;

  protected:
    // Unbound by the destruction of its object: traced once by the block.
    std::atomic<bool> FLostObject{false};
    bool FLostTraced = false;
};

class TpgModule_Object_Set : public TpgModule_Object_Get {
  public:
    using TpgModule_Object_Get::TpgModule_Object_Get;
    enum : intptr_t { idValueIn = 0xE0000 };
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    std::atomic<bool> needSend{false};
};

class TpgModule_Object_Save_Load_File : public TuModule {
  public:
    using TuModule::TuModule;
    enum : intptr_t { idSave = 0xC200, idLoad = 0xC201, idSaveDirect = 0xC202, idLoadDirect = 0xC203 };
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    std::vector<std::string> ParseFilterList() const;
    static bool NameMatchesFilter(const std::string& Name, const std::vector<std::string>& Filters);
    std::string GetObjectFileFilter() const;
    void SaveWithDialog();
    void LoadWithDialog();
    // A path typed or chosen in a dialog is taken as it is; one that came
    // from the inlet (AFromInlet) must lie inside the allowed folders.
    void doSave(const std::string& APath, bool AFromInlet = true);
    void doLoad(const std::string& APath, bool AFromInlet = true);
    // The file of a path from the inlet: inside the user's folders and the
    // bundle unless "allow any path" is on (never in kiosk mode); empty, with
    // the refusal traced, otherwise.
    std::string AllowedPath(const std::string& APath, bool AForWrite) const;

    TuFader* FileExtension = nullptr;
    TuFader* filename = nullptr;
    TuButton *SaveBtn = nullptr, *SaveDirectBtn = nullptr, *LoadBtn = nullptr, *LoadDirectBtn = nullptr;
    TuSwitch* processing = nullptr;
    TuFader* isolateOnLoad = nullptr;
    std::string FilterList;
    float FadeDuration = 0;
    TLongBool AllowAnyPath = 0;
    // The longest object file read, in MiB.
    int32_t MaxFileSizeMiB = 16;

  private:
    void Done();
};

// The folder last used by an object-file dialog (any thread, under its own lock).
std::string ObjectFileDialogFolder();
void SetObjectFileDialogFolder(const std::string& AFolder);

void ObjectKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
