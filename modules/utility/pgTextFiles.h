#pragma once
// The text-file modules: "Open text File" reads a text file into a comma text
// (one item a line) and a string (the lines joined by LF); "Save Text File"
// writes the items of a comma text as the lines of a file.
//
// The file name may come by wire or from a patch file, so it is resolved
// inside the bundle and the user's folders (links and ".." resolved) unless
// the module's "allow any path" setting is on, which kiosk mode overrides; a
// refused name is traced and nothing is read or written. Reads stop at the
// module's "read limit"; an existing file is replaced whole, never cut.
//
// Threads: requests ("file name", "reload"/"save") may come from any thread
// through direct callbacks; they only light "processing" and post the run to
// the asynchronous queue, which reads or writes the file and then sets the
// outlets through their guarded setters.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/commands/uFolderConsent.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuListBox;

// The reads of a text file by a module stop here unless a setting says otherwise.
inline constexpr int32_t DefaultTextReadLimitMiB = 16;

// The text control F takes S whole, line breaks included (a typed value
// loses them), and passes it on.
void SetWholeText(TuFader* F, const std::string& S);
// The lines of a text file: a byte-order mark selects UTF-8 or UTF-16,
// otherwise UTF-8; lines end at CR, LF or CR LF. Throws std::runtime_error
// when it cannot be read or is larger than AMaxBytes.
std::vector<std::string> ReadTextFileLines(const std::string& Path, int64_t AMaxBytes);
// Lines written in UTF-8 with a byte-order mark, separated by LF, with a
// final LF when AFinalBreak; the file is replaced whole. Throws std::system_error.
void WriteTextFileLines(const std::string& Path, const std::vector<std::string>& Lines, bool AFinalBreak);

class TpgFile_Open_Text_File : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idProceed = 1001, idClear = 1002, idRun = 1003;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The run on the asynchronous queue: reads the file into the outlets.
    virtual void doProceed();
    void doClear();

    TuFader *FileName = nullptr, *StringOut = nullptr, *commaText = nullptr;
    TuButton *reload = nullptr, *clear = nullptr;
    TuSwitch* processing = nullptr;
    TLongBool AllowAnyPath = 0;
    int32_t ReadLimitMiB = DefaultTextReadLimitMiB;

  protected:
    // "processing" off, whatever happened.
    void Done();
};

class TpgFile_Save_Text_File : public TpgFile_Open_Text_File {
  public:
    using TpgFile_Open_Text_File::TpgFile_Open_Text_File;
    void CreateControls() override;
    void CreateSettings() override;
    void doProceed() override;
};

void TextFileKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
