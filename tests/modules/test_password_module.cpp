// The password module: a password typed, saved as a hash and checked after a
// load; an old patch's scrambled password read and hashed at the next save;
// blank passwords, a second module and the setup's master password.
#include <cstdio>

#include "core/files/uPasswordHash.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchPassword.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class PasswordModule : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        OpenPatch({RegisterUtilityModules});
    }
    void TearDown() override {
        ClosePatch();
        MasterPatchPassword().clear();
        ModulesTest::TearDown();
    }
    static TuModule* AddLock(TuPatch* P) { return P->AddModule(620, 10, 10, "", "", false, -1); }
    // What a user does: types the text into the module's field.
    static void Type(TuModule* M, const std::string& Text) {
        T(M, 0)->EVT->SetText(Text);
        M->CallBack(M, MsgControl, T(M, 0)->CallBackID, 0);
    }
    static const TPatchPasswordCheck& Check(TuModule* M) { return dynamic_cast<const TPatchPasswordCheck&>(*M); }
    // The module's section after a save, loaded into a new patch's module.
    TuModule* SavedAndLoaded(TuModule* M, TuMemIniFile& Ini, TuPatch*& Into) {
        M->SaveData(Ini, "M");
        Into = AnotherPatch();
        TuModule* m = AddLock(Into);
        m->LoadData(Ini, "M");
        return m;
    }
    static std::string Scrambled(const std::string& S, uint8_t Key) {
        std::string r;
        char b[3];
        for (unsigned char c : S) {
            std::snprintf(b, sizeof b, "%02X", unsigned(c ^ Key));
            r += b;
        }
        return r;
    }
};

TEST_F(PasswordModule, ATypedPasswordIsSavedAsAHashAndLocksThePatchWhenLoaded) {
    TuPatch* p = AnotherPatch();
    TuModule* m = AddLock(p);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(p->PasswordModule, m);
    Type(m, "  Secret ");
    EXPECT_EQ(T(m, 0)->EVT->GetText(), ""); // the typed text does not stay
    EXPECT_FALSE(p->PatchProtected);        // locked only once loaded again

    TuMemIniFile ini("");
    TuPatch* q = nullptr;
    TuModule* loaded = SavedAndLoaded(m, ini, q);
    const std::string pwd = ini.ReadString("M", "PWD", "");
    EXPECT_TRUE(IsPasswordHash(pwd));
    EXPECT_EQ(pwd.find("Secret"), std::string::npos);
    EXPECT_TRUE(q->PatchProtected);
    EXPECT_EQ(q->PasswordModule, loaded);
    struct {
        const char* Typed;
        bool Opens;
    } cases[] = {{"Secret", true}, {"secret", false}, {" Secret", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Check(loaded).PasswordValid(c.Typed), c.Opens) << c.Typed;

    // The setup's master password opens it too, once one is set.
    MasterPatchPassword() = HashPassword("master");
    EXPECT_TRUE(Check(loaded).PasswordValid("master"));
    MasterPatchPassword().clear();
    EXPECT_FALSE(Check(loaded).PasswordValid("master"));
}

TEST_F(PasswordModule, AnOldScrambledPasswordIsReadAndHashedAtTheNextSave) {
    struct Case {
        int64_t SUID;
        std::string PWD;
        bool Protected;
        const char* Opens; // a password that opens it
    } cases[] = {
        {0x1234, Scrambled("abc", 0x34), true, "abc"},
        {0x1200, "616263", true, "abc"},                          // a key of 0: plain hexadecimal
        {0x1234, Scrambled("ab", 0x34) + "ZZ" + Scrambled("c", 0x34), true, "ab"}, // up to the bad pair
        {-7, Scrambled("no password", uint8_t(-7)), false, ""},
        {0x55, Scrambled("   ", 0x55), false, ""},
    };
    for (const Case& c : cases) {
        TuMemIniFile ini("");
        ini.WriteString("M", "SUID", std::to_string(c.SUID));
        ini.WriteString("M", "PWD", c.PWD);
        TuPatch* p = AnotherPatch();
        TuModule* m = AddLock(p);
        m->LoadData(ini, "M");
        EXPECT_EQ(p->PatchProtected, c.Protected) << c.PWD;
        EXPECT_TRUE(Check(m).PasswordValid(c.Opens)) << c.PWD;
        if (c.Protected) {
            EXPECT_FALSE(Check(m).PasswordValid("abcd")) << c.PWD;
        }

        TuMemIniFile out("");
        m->SaveData(out, "M");
        EXPECT_EQ(out.ReadString("M", "SUID", ""), std::to_string(c.SUID)); // the key id stays
        const std::string pwd = out.ReadString("M", "PWD", "");
        if (c.Protected) {
            EXPECT_TRUE(IsPasswordHash(pwd));
        } else { // no password is written the old way, which every version reads as none
            EXPECT_EQ(pwd, Scrambled("no password", uint8_t(c.SUID)));
        }
    }
}

TEST_F(PasswordModule, ASecondModuleIsRedAndNotThePatchsLock) {
    TuPatch* p = AnotherPatch();
    TuModule* first = AddLock(p);
    TuModule* second = AddLock(p);
    EXPECT_EQ(p->PasswordModule, first);
    EXPECT_EQ(second->GetModuleBackColor(), Palette(clRed));
    EXPECT_TRUE(Traced("error_password_module_duplicated") ||
                Traced(tarvo::Translate("error_password_module_duplicated")));
    // A password module without a password opens with anything.
    EXPECT_TRUE(Check(first).PasswordValid(""));
}

} // namespace
} // namespace tarvo::testing
