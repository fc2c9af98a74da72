/*
 * Turns the kernel's sensor files into module outlets. TSensorManager::Activate scans the device
 * folder and records, per device and category, the paths of the channel files it finds; no value
 * is read at that point. The module's CreateControls runs that scan and makes one outlet for each
 * property that has a caption. After that Process posts idRead, and the main thread answers it in
 * GetSensorsValues, which opens the files again through ReadDouble. Two tables tie this together:
 * ChannelRows maps a channel to a property ordinal, and PropRows maps that ordinal to a caption
 * and kind.
 */
#include "modules/utility/pgSensors.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

// The device channels behind the properties: channel name and the type whose
// shared scale and offset files apply when the channel has none of its own.
struct TChannelRow {
    TSensorCategory Category;
    // Position in the PropRows list of the same category, and the key in TSensor::Properties.
    int32_t Property;
    const char* Channel;
    // May equal Channel, as for "pressure"; the shared file is then the channel's own, and the
    // second lookup in FindChannel finds nothing new.
    const char* Type;
};
// The ordinals must stay in step with PropRows: Orientation 9 is the tenth entry there, "mag
// heading", and Mechanical 4 is "pressure". Two rows with the same category and ordinal would
// share one map key, so the later channel found would replace the earlier.
const TChannelRow ChannelRows[] = {
    {TSensorCategory::Motion, 0, "accel_x", "accel"},
    {TSensorCategory::Motion, 1, "accel_y", "accel"},
    {TSensorCategory::Motion, 2, "accel_z", "accel"},
    {TSensorCategory::Orientation, 0, "incli_x", "incli"},
    {TSensorCategory::Orientation, 1, "incli_y", "incli"},
    {TSensorCategory::Orientation, 2, "incli_z", "incli"},
    {TSensorCategory::Orientation, 9, "rot_from_north_magnetic", "rot"},
    {TSensorCategory::Orientation, 10, "rot_from_north_true", "rot"},
    {TSensorCategory::Orientation, 11, "rot_from_north_magnetic_tilt_comp", "rot"},
    {TSensorCategory::Orientation, 12, "rot_from_north_true_tilt_comp", "rot"},
    {TSensorCategory::Mechanical, 4, "pressure", "pressure"},
    {TSensorCategory::Light, 0, "illuminance", "illuminance"},
    {TSensorCategory::Light, 1, "colortemp", "colortemp"},
    {TSensorCategory::Environmental, 0, "temp", "temp"},
    {TSensorCategory::Environmental, 1, "humidityrelative", "humidityrelative"},
};
// The order in which one device's sensors are listed.
const TSensorCategory DeviceCategories[] = {TSensorCategory::Motion, TSensorCategory::Orientation,
                                            TSensorCategory::Mechanical, TSensorCategory::Light,
                                            TSensorCategory::Environmental};

// The kind decides twice: which control CreateControls makes, and how GetSensorsValues writes a
// reading into it.
enum TSensorPropValue { spvFloat, spvString, spvBoolean, spvNone };
struct TPropRow {
    const char* Caption;
    TSensorPropValue Kind;
};
// The lists are built on the first call and live until the program ends, so callers may keep the
// reference. A property is known by its position, so a new entry belongs at the end of a list; one
// put in the middle would shift the captions under the ordinals in ChannelRows.
const std::vector<TPropRow>& PropRows(TSensorCategory C) {
    static const std::vector<TPropRow> none,
        location = {{"latitude", spvFloat},
                    {"longitude", spvFloat},
                    {"error radius", spvFloat},
                    {"altitude", spvFloat},
                    {"speed", spvFloat},
                    {"true heading", spvFloat},
                    {"magnetic heading", spvFloat},
                    {"addresse 1", spvString},
                    {"addresse 2", spvString},
                    {"city", spvString},
                    {"state province", spvString},
                    {"postal code", spvString},
                    {"region", spvString}},
        motion = {{"acceleration x", spvFloat}, {"acceleration y", spvFloat}, {"acceleration z", spvFloat},
                  {"angleaccel x", spvFloat},   {"angleaccel y", spvFloat},   {"angleaccel z", spvFloat},
                  {"motion", spvFloat},         {"speed", spvFloat}},
        orientation = {{"tilt x", spvFloat},           {"tilt y", spvFloat},
                       {"tilt z", spvFloat},           {"distance x", spvFloat},
                       {"distance y", spvFloat},       {"distance z", spvFloat},
                       {"heading x", spvFloat},        {"heading y", spvFloat},
                       {"heading z", spvFloat},        {"mag heading", spvFloat},
                       {"true heading", spvFloat},     {"comp mag heading", spvFloat},
                       {"comp true heading", spvFloat}},
        mechanical = {{"switch state", spvBoolean},
                      {"switch array state", spvFloat},
                      {"multiple value state", spvFloat},
                      {"force", spvFloat},
                      {"pressure", spvFloat},
                      {"gauge pressure", spvFloat},
                      {"strain", spvFloat},
                      {"weight", spvFloat}},
        light = {{"lux", spvFloat}, {"temperature", spvFloat}, {"chromacity", spvFloat}};
    switch (C) {
    case TSensorCategory::Location:
        return location;
    case TSensorCategory::Motion:
        return motion;
    case TSensorCategory::Orientation:
        return orientation;
    case TSensorCategory::Mechanical:
        return mechanical;
    case TSensorCategory::Light:
        return light;
    default:
        return none;
    }
}

// Empty stands for "no such file" throughout this code. The error_code overload makes a missing or
// unreachable path give false instead of an exception, so probing for optional files needs no try
// block.
std::string Existing(const fs::path& P) {
    std::error_code ec;
    return fs::is_regular_file(P, ec) ? P.string() : std::string();
}

// The number a device file holds; the program's locale plays no part.
double ReadNumber(const std::string& File) {
    // Trimming has to come before parsing, because from_chars skips no leading white space and the
    // check below rejects anything left after the number, such as the newline that ends a sysfs
    // value.
    const std::string t = TrimControls(uFileReadAllText(File));
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Both tests are needed: from_chars reports success for "12abc" and merely stops after 12, so
    // the end pointer must also have reached the end of the text. An empty file fails the first
    // test.
    if (ec != std::errc() || end != t.data() + t.size()) throw std::runtime_error("not a number: " + File);
    return v;
}

// The channel's files in a device folder; empty Input and Raw when it has none.
TIioChannel FindChannel(const fs::path& Dev, const TChannelRow& R) {
    // For accel_x this gives "in_accel_x" and "in_accel". Scale and offset fall back separately,
    // so a channel may use its own in_accel_x_offset together with the shared in_accel_scale.
    const std::string in = "in_" + std::string(R.Channel), type = "in_" + std::string(R.Type);
    TIioChannel c;
    c.Input = Existing(Dev / (in + "_input"));
    c.Raw = Existing(Dev / (in + "_raw"));
    c.Scale = Existing(Dev / (in + "_scale"));
    if (c.Scale.empty()) c.Scale = Existing(Dev / (type + "_scale"));
    c.Offset = Existing(Dev / (in + "_offset"));
    if (c.Offset.empty()) c.Offset = Existing(Dev / (type + "_offset"));
    return c;
}

// One outlet: where its value comes from (sensor index and property ordinal in the manager) and
// the control that shows it.
struct TSensorValue {
    int32_t sensorindex = 0;
    std::string sensorcaption, propcaption;
    int32_t propindex = 0;
    TSensorPropValue typ = spvNone;
    // Null until the second loop of CreateControls sets it; GetSensorsValues uses it without a
    // test.
    TuFader* Ctrl = nullptr;
};

class TpgExternal_Device_Sensors : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr intptr_t idRead = 0x9AFAA70;

    // Works in two passes: the first collects the entries, the second makes a control for each in
    // the same order. Sensors come in manager order and, since Properties is an ordered map, their
    // properties in ascending ordinal.
    void CreateControls() override {
        SetBackColor(Palette(clDataModuleColor));
        TSensorManager& m = TSensorManager::Current();
        m.Activate();
        for (int32_t i = 0; i < m.Count(); ++i) {
            const TSensor* s = m.GetSensor(i);
            TraceLog("Open Sensor : " + s->Description, false);
            const std::vector<TPropRow>& rows = PropRows(s->Category);
            for (const auto& [prop, channel] : s->Properties)
                if (prop >= 0 && prop < int32_t(rows.size()))
                    SensorsList.push_back({i, s->Description, rows[size_t(prop)].Caption, prop,
                                           rows[size_t(prop)].Kind, nullptr});
        }
        if (m.Count() == 0) TraceToPanel("No sensor found", false, tmTraceAndLog);
        std::string last;
        for (TSensorValue& v : SensorsList) {
            if (v.typ == spvBoolean) {
                v.Ctrl = TuSwitch::CreateActivityLed<TuSwitch>(this, v.propcaption, 0, 0);
            } else if (v.typ == spvString) {
                v.Ctrl = TuFader::CreateTextField<TuOpFader>(this, v.propcaption, "", 0, 0);
            } else {
                v.Ctrl = TuFader::CreateFloatValue<TuOpFader>(this, v.propcaption, 0, 0, "", "%.4f");
                v.Ctrl->EVT->MinMaxNoLimit = LongBoolTrue;
            }
            v.Ctrl->DontNeedSave = LongBoolTrue;
            registerControl(v.Ctrl, false, true, true);
            v.Ctrl->CallBackID = -1;
            // A separator starts where the device name changes, not at each sensor: a device with
            // motion and orientation channels gives two sensors with one name, and so one heading.
            // The first outlet gets one too, because Activate never leaves a name empty.
            if (v.sensorcaption != last) SetSeparator(v.Ctrl, true, v.sensorcaption);
            last = v.sensorcaption;
        }
    }
    // Real-time safe: posts only.
    void Process() override {
        // Without outlets there is nothing to refresh, so no message is posted at all.
        if (SensorsList.empty() || !needCptRefresh()) return;
        PostToMain(*this, idRead);
    }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (WParam == idRead)
            GetSensorsValues();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
    // Main thread. Values go straight into the events: no callback, no repaint request.
    void GetSensorsValues() {
        const TSensorManager& m = TSensorManager::Current();
        for (TSensorValue& v : SensorsList) {
            // The try block sits inside the loop so that one file that fails to read does not keep
            // the outlets after it from being refreshed.
            try {
                const TSensor* s = m.GetSensor(v.sensorindex);
                // The manager is shared and may have been scanned again since this list was made,
                // so the index and the property are looked up anew; an entry that has gone keeps
                // its last value.
                if (!s || !s->Properties.count(v.propindex)) continue;
                const double x = m.ReadDouble(v.sensorindex, v.propindex);
                if (v.typ == spvBoolean) {
                    v.Ctrl->EVT->setLen(1);
                    v.Ctrl->EVT->Pvalue[0] = x != 0 ? 1.0f : 0.0f;
                } else if (v.typ == spvFloat && v.Ctrl->EVT->Flen > 0) {
                    v.Ctrl->EVT->Pvalue[0] = float(x);
                }
            } catch (const std::exception&) {
                // This entry only; the next read tries again.
            }
        }
    }

    // Grows only in CreateControls; later reads change the controls' values, never the list.
    std::vector<TSensorValue> SensorsList;
};

} // namespace

TSensorManager& TSensorManager::Current() {
    // One instance for all modules, made on first use. Activate therefore replaces the sensor list
    // for each of them.
    static TSensorManager m;
    return m;
}

void TSensorManager::Activate() {
    // Pointers obtained from GetSensor end here, so none may be kept across a call.
    FSensors.clear();
    std::error_code ec;
    std::vector<fs::path> devices;
    // A missing folder sets ec and the loop does not run, which leaves the manager with no sensors
    // instead of raising an exception.
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("iio:device", 0) == 0) devices.push_back(it->path());
    // iio:device2 before iio:device10.
    std::sort(devices.begin(), devices.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = a.filename().string(), y = b.filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (const fs::path& dev : devices) {
        std::string name;
        try {
            if (const std::string f = Existing(dev / "name"); !f.empty())
                name = TrimControls(uFileReadAllText(f));
        } catch (const std::exception&) {
        }
        // Reached with an empty name when the "name" file is missing, blank or unreadable; the
        // folder name, such as "iio:device0", then describes the device.
        if (name.empty()) name = dev.filename().string();
        for (TSensorCategory cat : DeviceCategories) {
            TSensor s;
            s.Description = name;
            s.Category = cat;
            for (const TChannelRow& r : ChannelRows) {
                if (r.Category != cat) continue;
                TIioChannel c = FindChannel(dev, r);
                // Keeps a channel only if it has a value file. ReadDouble relies on this: when
                // Input is empty, Raw is not.
                if (!c.Input.empty() || !c.Raw.empty()) s.Properties[r.Property] = std::move(c);
            }
            if (!s.Properties.empty()) FSensors.push_back(std::move(s));
        }
    }
}

const TSensor* TSensorManager::GetSensor(int32_t AIndex) const {
    // The lower bound is tested before the cast to size_t, where a negative index would turn into
    // a huge one.
    return AIndex >= 0 && AIndex < Count() ? &FSensors[size_t(AIndex)] : nullptr;
}

double TSensorManager::ReadDouble(int32_t ASensor, int32_t AProperty) const {
    const TSensor* s = GetSensor(ASensor);
    if (!s) throw std::runtime_error("no such sensor");
    const auto it = s->Properties.find(AProperty);
    if (it == s->Properties.end()) throw std::runtime_error("no such property");
    const TIioChannel& c = it->second;
    // An "input" file is taken as it is; offset and scale apply to the raw reading alone.
    if (!c.Input.empty()) return ReadNumber(c.Input);
    const double offset = c.Offset.empty() ? 0.0 : ReadNumber(c.Offset);
    const double scale = c.Scale.empty() ? 1.0 : ReadNumber(c.Scale);
    // The offset is added before scaling: raw 512, offset -12 and scale 0.01 give (512 - 12) *
    // 0.01 = 5. Missing files count as offset 0 and scale 1, which leaves the raw number
    // unchanged.
    return (ReadNumber(c.Raw) + offset) * scale;
}

void SensorsKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgExternal_Device_Sensors>({351, "TpgExternal_Device_Sensors", "Sensors", "System"}));
}

} // namespace tarvo
