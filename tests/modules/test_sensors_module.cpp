// The sensors module over a device tree of the test's own: outlets by
// category and property in device order, separators shared by equal
// descriptions, values scaled from raw readings, an unreadable entry skipped
// alone, and a computer without devices.
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/modules/uTabFaderElmt.h"
#include "modules/utility/pgSensors.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

class SensorsModule : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        Tree = std::make_unique<TTempDocuments>("iio");
        ASSERT_TRUE(Tree->Made());
        Saved = TSensorManager::Current().Folder;
        TSensorManager::Current().Folder = Tree->Outside;
    }
    void TearDown() override {
        TSensorManager::Current().Folder = Saved;
        Tree.reset();
        ModulesTest::TearDown();
    }
    void Write(const std::string& Device, const std::string& File, const std::string& Text) {
        fs::create_directories(Tree->Outside + "/" + Device);
        std::ofstream(Tree->Outside + "/" + Device + "/" + File) << Text;
    }
    static void Read(TuModule* M) { M->CallBack(M, 0xFAB679, 0x9AFAA70, 0); }
    // Captions of the terminals, a separator written as "|" + its caption.
    static std::vector<std::string> Shape(TuModule* M) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < M->LengthTabFaders; ++i) {
            const TTabFaderElmt& e = M->TabFaders[size_t(i)];
            if (!e.Control) continue; // a settings line offered as an inlet
            if (e.addSeparator) out.push_back("|" + e.SeparatorCaption);
            out.push_back(e.Control->GetCaption());
        }
        return out;
    }
    std::unique_ptr<TTempDocuments> Tree;
    std::string Saved;
};

TEST_F(SensorsModule, OutletsFollowTheDevicesAndReadScaledValues) {
    // device10 sorts after device2; device2 shares device0's description.
    Write("iio:device0", "name", "accel3d\n");
    Write("iio:device0", "in_accel_x_raw", "100\n");
    Write("iio:device0", "in_accel_z_raw", "-4\n");
    Write("iio:device0", "in_accel_z_offset", "2\n");
    Write("iio:device0", "in_accel_scale", "0.5\n");
    Write("iio:device0", "in_incli_y_input", "12.25\n");
    Write("iio:device2", "name", "accel3d\n");
    Write("iio:device2", "in_accel_y_raw", "8\n");
    Write("iio:device10", "name", "als\n");
    Write("iio:device10", "in_illuminance_input", "321.5\n");
    Write("iio:device10", "in_temp_input", "20\n"); // environmental: no outlet
    Write("iio:device3", "name", "thermo\n");
    Write("iio:device3", "in_temp_input", "20\n");
    Write("not-a-device", "in_accel_x_raw", "1\n");

    TuModule* m = MakeNum(351);
    EXPECT_EQ(Shape(m), (std::vector<std::string>{"|accel3d", "acceleration x", "acceleration z", "tilt y",
                                                  "acceleration y", "|als", "lux"}));
    Read(m);
    EXPECT_FLOAT_EQ(ByCaption(m, "acceleration x")->EVT->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(ByCaption(m, "acceleration z")->EVT->GetValue(), -1.0f); // (raw + offset) * scale
    EXPECT_FLOAT_EQ(ByCaption(m, "tilt y")->EVT->GetValue(), 12.25f);
    EXPECT_FLOAT_EQ(ByCaption(m, "lux")->EVT->GetValue(), 321.5f);

    // One entry that cannot be read keeps its value; the others go on.
    Write("iio:device0", "in_accel_x_raw", "garbage\n");
    fs::remove(Tree->Outside + "/iio:device10/in_illuminance_input");
    Write("iio:device2", "in_accel_y_raw", "10\n");
    Read(m);
    EXPECT_FLOAT_EQ(ByCaption(m, "acceleration x")->EVT->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(ByCaption(m, "lux")->EVT->GetValue(), 321.5f);
    EXPECT_FLOAT_EQ(ByCaption(m, "acceleration y")->EVT->GetValue(), 10.0f);
}

TEST_F(SensorsModule, WithoutDevicesItSaysSoAndHasNoOutlets) {
    TSensorManager::Current().Folder = Tree->Root + "/no-such-folder";
    TracedLines().clear();
    TuModule* m = MakeNum(351);
    EXPECT_TRUE(Shape(m).empty());
    EXPECT_TRUE(Traced("No sensor found"));
    m->Process();
    Drain(qtMain);
    Read(m);
}

} // namespace
} // namespace tarvo::testing
