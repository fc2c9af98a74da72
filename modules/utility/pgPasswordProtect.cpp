// The password module: it locks the user interface of its patch. A patch
// loaded with a password module holding a password is protected, and the
// patch editor asks for the password before it shows the patch or a patch
// inside it. The patch file itself is not encrypted: the lock keeps a show's
// patches out of sight, it does not keep the file's content secret.
//
// The password is kept and saved only as a salted hash ("PWD"); a patch of
// an older version holds it scrambled with the low byte of "SUID", which is
// read and turns into a hash at the next save. The check compares hashes in
// constant time; besides the patch's own password only the setup's master
// patch password, when one is set, opens the patch.
#include <cctype>
#include <string>

#include "core/base/uStringsUtils.h"
#include "core/files/uPasswordHash.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchPassword.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

constexpr const char* NoPassword = "no password";

// The scrambled form older patch files hold: each byte XOR the key, as two
// upper-case hexadecimal digits.
std::string Scramble(const std::string& AText, uint8_t AKey) {
    static const char* digits = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : AText) {
        const unsigned b = c ^ AKey;
        r += digits[b >> 4];
        r += digits[b & 15];
    }
    return r;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Scramble, stopping at the first pair that is not hexadecimal.
std::string Unscramble(const std::string& AHex, uint8_t AKey) {
    const std::string s = TrimControls(AHex);
    std::string r;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
        if (h < 0 || l < 0) break;
        r += char(uint8_t((h << 4) | l) ^ AKey);
    }
    return r;
}

class TpgPatch_Password_Protect : public TuModule, public TPatchPasswordCheck {
  public:
    using TuModule::TuModule;
    // A change of the typed password: outside the terminal numbering.
    static constexpr intptr_t idPasswordTyped = 0x7A55D01;

    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        password = TuFader::CreateTextField<TuOpFader>(this, "password", "", 0, 0);
        password->SetFlowType(PASSWORD);
        registerControl(password, false, false, true);
        password->CallBackID = idPasswordTyped;
        password->DontNeedSave = LongBoolTrue;
        password->MouseOverHint = "The password locks the patch in the program's windows only: the patch "
                                  "file itself is not encrypted.";
        if (TuPatch* p = dynamic_cast<TuPatch*>(Patch())) {
            if (p->PasswordModule && p->PasswordModule != this &&
                p->findModuleIndexByModule(p->PasswordModule) >= 0) {
                TraceErrorModule(tarvo::Translate("error_password_module_duplicated"), "");
                SetBackColor(Palette(clRed));
            } else {
                p->PasswordModule = this;
            }
        }
        SavedUID = UID();
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idPasswordTyped && LParam == 0) {
            // Only the hash stays: the typed text leaves the field at once.
            SetPassword(password->EVT->GetText());
            password->EVT->SetText("");
            password->uFullPaint();
        } else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }

    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::SaveData(AIniFile, nam);
        AIniFile.WriteString(nam, "SUID", std::to_string(SavedUID));
        AIniFile.WriteString(nam, "PWD", Hash.empty() ? Scramble(NoPassword, uint8_t(SavedUID)) : Hash);
    }

    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        SavedUID = UID();
        const std::string suid = TrimControls(AIniFile.ReadString(nam, "SUID", ""));
        try {
            size_t used = 0;
            const int64_t v = std::stoll(suid, &used);
            if (used == suid.size()) SavedUID = v;
        } catch (...) {
        }
        const std::string pwd = AIniFile.ReadString(nam, "PWD", "");
        if (IsPasswordHash(TrimControls(pwd))) {
            Hash = TrimControls(pwd);
        } else {
            const std::string old = Unscramble(pwd, uint8_t(SavedUID));
            SetPassword(old == NoPassword ? std::string() : old);
        }
        if (!Hash.empty())
            if (TuPatch* p = dynamic_cast<TuPatch*>(Patch())) p->PatchProtected = true;
    }

    bool PasswordValid(const std::string& APwd) const override {
        if (Hash.empty()) return true;
        if (PasswordMatches(Hash, APwd)) return true;
        const std::string& master = MasterPatchPassword();
        return !master.empty() && PasswordMatches(master, APwd);
    }

    TuFader* password = nullptr;
    int64_t SavedUID = 0;

  private:
    // Keeps the hash of the trimmed text (none for an empty one).
    void SetPassword(const std::string& AText) {
        const std::string t = TrimControls(AText);
        Hash = t.empty() ? std::string() : HashPassword(t);
    }
    std::string Hash;
};

} // namespace

void PasswordKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgPatch_Password_Protect>({620, "TpgPatch_Password_Protect", "Password", "Patch"}));
}

} // namespace tarvo
