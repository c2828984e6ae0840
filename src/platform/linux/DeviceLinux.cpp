/*
 * Keeps the device values a desktop lacks in one process-wide DeviceState. configure fills it,
 * reset clears it, and the orientation, safe-area, keep-screen-on and vibrate calls set single
 * fields that the getters read back. Values left unset fall back to the machine: battery from
 * sysfs power_supply attributes, reachability from getifaddrs, model and system version from
 * uname. Only the interface orientation is stored; the device orientation and both rotation codes
 * are derived from it. Motion samples and the keyboard script go to the KLMotionManager and
 * KLTextInput singletons.
 */
#include "platform/linux/DeviceLinux.h"

#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/Application.h"
#include "platform/Device.h"
#include "platform/Reachability.h"
#include "platform/linux/KLMotionDispatcher.h"
#include "platform/linux/KLTextInput.h"
#include "platform/linux/LinuxAppConfig.h"

namespace keel {

namespace {

constexpr const char* kPowerSupplyDirectory = "/sys/class/power_supply";

struct DeviceState {
    DeviceLinux::InterfaceOrientation orientation = DeviceLinux::InterfaceOrientation::Portrait;
    std::string model;
    Vec4 safeArea;
    std::optional<float> batteryLevel;
    std::optional<int> networkType;
    bool keepScreenOn = false;
    int vibrations = 0;
    // -1 until getDPI first computes it.
    int dpi = -1;
};

// A function-local static: made on first use and shared by every caller; reset assigns a fresh
// one.
DeviceState& state() {
    static DeviceState s;
    return s;
}

// A small sysfs attribute's first line; empty when it cannot be read.
std::string readAttribute(const std::string& path) {
    std::ifstream file(path);
    char line[64] = {};
    file.getline(line, sizeof(line));
    // A line longer than the 63 characters the buffer holds fails getline and yields an empty
    // string; a last line without a newline still passes through eof.
    return file || file.eof() ? std::string(line) : std::string();
}

} // namespace

// Overwrites model, safe area, battery and network, unset optionals included, which brings back
// the machine readings; orientation and the cached dpi are left as they are.
void DeviceLinux::configure(const DeviceSettings& settings) {
    DeviceState& s = state();
    s.model = settings.model;
    s.safeArea = settings.safeArea;
    s.batteryLevel = settings.batteryLevel;
    s.networkType = settings.networkType;
    KLMotionManager& motion = KLMotionManager::shared();
    motion.setDeviceMotionAvailable(settings.deviceMotionAvailable);
    motion.setDeviceMotionSample({settings.userAcceleration, settings.gravity, settings.rotationRate});
    motion.setAccelerometerSample(settings.acceleration);
    KLTextInput::shared().setKeyboardScript(settings.keyboardScript);
}

// Orientation returns to Portrait and dpi to -1, so the next getDPI computes it again.
void DeviceLinux::reset() {
    state() = DeviceState();
    KLMotionDispatcher::destroy();
    KLMotionManager::shared().reset();
    KLTextInput::shared().setKeyboardScript({});
}

void DeviceLinux::setRotation(int rotation) {
    static const InterfaceOrientation kByRotation[] = {
        InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
        InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft};
    // Rotation 1 selects LandscapeRight; a value outside 0 to 3 falls back to Portrait.
    state().orientation = rotation >= 0 && rotation <= 3 ? kByRotation[rotation] : InterfaceOrientation::Portrait;
}

void DeviceLinux::setInterfaceOrientation(InterfaceOrientation orientation) {
    state().orientation = orientation;
}

DeviceLinux::InterfaceOrientation DeviceLinux::getInterfaceOrientation() {
    return state().orientation;
}

DeviceLinux::DeviceOrientation DeviceLinux::getDeviceOrientation() {
    // Turning the device to the left turns the interface to the right.
    switch (state().orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        return DeviceOrientation::PortraitUpsideDown;
    case InterfaceOrientation::LandscapeRight:
        return DeviceOrientation::LandscapeLeft;
    case InterfaceOrientation::LandscapeLeft:
        return DeviceOrientation::LandscapeRight;
    case InterfaceOrientation::Portrait:
        break;
    }
    return DeviceOrientation::Portrait;
}

// The inverse of setRotation's table: setRotation(r) followed by this gives back r for r from 0 to
// 3.
int DeviceLinux::rotationForInterfaceOrientation(InterfaceOrientation orientation) {
    switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        return 2;
    case InterfaceOrientation::LandscapeRight:
        return 1;
    case InterfaceOrientation::LandscapeLeft:
        return 3;
    case InterfaceOrientation::Portrait:
        break;
    }
    return 0;
}

// Device LandscapeLeft maps to 1, the same as interface LandscapeRight, so this agrees with
// getDeviceRotation for the four orientations getDeviceOrientation returns; Unknown, FaceUp and
// FaceDown give 0.
int DeviceLinux::rotationForDeviceOrientation(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::PortraitUpsideDown:
        return 2;
    case DeviceOrientation::LandscapeLeft:
        return 1;
    case DeviceOrientation::LandscapeRight:
        return 3;
    default:
        return 0;
    }
}

// Scale 2 on a phone gives 2 * 163 = 326. Other falls back to 160, and the product is truncated.
int DeviceLinux::dpiFor(float screenScale, Idiom idiom) {
    float dotsPerPoint = 160.0f;
    if (idiom == Idiom::Pad) {
        dotsPerPoint = 132.0f;
    } else if (idiom == Idiom::Phone || idiom == Idiom::Unspecified) {
        dotsPerPoint = 163.0f;
    }
    return static_cast<int>(screenScale * dotsPerPoint);
}

// Uses the configured string first, else the kernel release. strtof reads only the leading number,
// so "6.8.0-generic" gives 6.8, and a string with no number gives 0.
float DeviceLinux::systemVersion() {
    std::string version = LinuxAppConfig::current().systemVersion;
    if (version.empty()) {
        utsname name{};
        version = uname(&name) == 0 ? name.release : "";
    }
    return strtof(version.c_str(), nullptr);
}

void DeviceLinux::setSafeAreaInsets(const Vec4& insets) {
    state().safeArea = insets;
}

Vec4 DeviceLinux::getSafeAreaInsets() {
    return state().safeArea;
}

bool DeviceLinux::isKeepScreenOn() {
    return state().keepScreenOn;
}

int DeviceLinux::getVibrationCount() {
    return state().vibrations;
}

float DeviceLinux::batteryLevelFrom(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return -1.0f;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    // readdir order is unspecified; sorting makes the first battery the same on every call.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string supply = directory + "/" + name;
        if (readAttribute(supply + "/type") != "Battery") {
            continue;
        }
        const std::string capacity = readAttribute(supply + "/capacity");
        char* end = nullptr;
        const long percent = strtol(capacity.c_str(), &end, 10);
        // Rejects an empty value, trailing text and anything outside 0 to 100. A capacity of "87"
        // gives 0.87.
        if (capacity.empty() || *end != '\0' || percent < 0 || percent > 100) {
            continue;
        }
        return static_cast<float>(percent) / 100.0f;
    }
    return -1.0f;
}

// Interfaces eth0 and wwan0, both up with addresses, give kReachable alone; wwan0 by itself adds
// kIsWWAN; no usable interface gives 0.
uint32_t DeviceLinux::reachabilityFlagsFor(const std::vector<NetworkInterface>& interfaces) {
    bool reachable = false;
    bool onlyModems = true;
    for (const NetworkInterface& interface : interfaces) {
        const unsigned upAndRunning = IFF_UP | IFF_RUNNING;
        if ((interface.flags & IFF_LOOPBACK) != 0 || (interface.flags & upAndRunning) != upAndRunning ||
            !interface.hasAddress) {
            continue;
        }
        reachable = true;
        // rfind at position 0 tests for the prefix only.
        onlyModems = onlyModems && interface.name.rfind("wwan", 0) == 0;
    }
    if (!reachable) {
        return 0;
    }
    return Reachability::kReachable | (onlyModems ? static_cast<uint32_t>(Reachability::kIsWWAN) : 0u);
}

bool DeviceLinux::readReachabilityFlags(uint32_t* flags) {
    // Configured 0 is unreachable, 2 is cellular, and any other value is reachable without
    // kIsWWAN.
    if (const std::optional<int>& configured = state().networkType) {
        *flags = *configured == 0 ? 0u
                 : *configured == 2 ? static_cast<uint32_t>(Reachability::kReachable | Reachability::kIsWWAN)
                                    : static_cast<uint32_t>(Reachability::kReachable);
        return true;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    std::map<std::string, NetworkInterface> byName;
    // getifaddrs lists an interface once per address. Merging by name ORs their flags and keeps
    // any IPv4 or IPv6 address found.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        NetworkInterface& interface = byName[entry->ifa_name != nullptr ? entry->ifa_name : ""];
        interface.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        interface.flags |= entry->ifa_flags;
        const int family = entry->ifa_addr != nullptr ? entry->ifa_addr->sa_family : AF_UNSPEC;
        interface.hasAddress = interface.hasAddress || family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    std::vector<NetworkInterface> interfaces;
    for (const auto& entry : byName) {
        interfaces.push_back(entry.second);
    }
    *flags = reachabilityFlagsFor(interfaces);
    return true;
}

// --- keel::Device on Linux ---

int Device::getDevicePixelRatio() {
    Application* application = Application::getInstance();
    // The scale factor is truncated: 1.5 reports 1.
    return application != nullptr ? static_cast<int>(application->getContentScaleFactor()) : 1;
}

int Device::getDPI() {
    // Computed once from the config and cached in the state until reset.
    int& dpi = state().dpi;
    if (dpi < 0) {
        const LinuxAppConfig& config = LinuxAppConfig::current();
        dpi = DeviceLinux::dpiFor(config.contentScale,
                                  config.padIdiom ? DeviceLinux::Idiom::Pad : DeviceLinux::Idiom::Phone);
    }
    return dpi;
}

int Device::getDeviceRotation() {
    return DeviceLinux::rotationForInterfaceOrientation(DeviceLinux::getInterfaceOrientation());
}

std::string Device::getDeviceModel() {
    if (!state().model.empty()) {
        return state().model;
    }
    utsname name{};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

void Device::setKeepScreenOn(bool keepScreenOn) {
    state().keepScreenOn = keepScreenOn;
}

void Device::vibrate(float /*duration*/) {
    // Nothing vibrates; the count is only there for getVibrationCount to read.
    ++state().vibrations;
}

float Device::getBatteryLevel() {
    if (state().batteryLevel) {
        return *state().batteryLevel;
    }
    return DeviceLinux::batteryLevelFrom(kPowerSupplyDirectory);
}

int Device::getNetworkType() {
    // One probe for the rest of the process.
    static Reachability* probe = [] {
        Reachability* created = Reachability::createForInternet();
        if (created != nullptr) {
            created->retain();
        }
        return created;
    }();
    if (probe == nullptr) {
        return 0;
    }
    const int status = probe->getStatus();
    // Any status other than 1 or 2 reports as 0.
    return status == 1 || status == 2 ? status : 0;
}

Vec4 Device::getSafeAreaEdge() {
    // Below version 11 there are no insets at all.
    if (DeviceLinux::systemVersion() >= 11.0f) {
        return DeviceLinux::getSafeAreaInsets();
    }
    return Vec4();
}

void Device::setAccelerometerEnabled(bool enabled) {
    KLMotionDispatcher::sharedMotionDispatcher()->setMotionEnabled(enabled);
}

void Device::setAccelerometerInterval(float seconds) {
    KLMotionDispatcher::sharedMotionDispatcher()->setMotionInterval(seconds);
}

const Device::MotionValue& Device::getDeviceMotionValue() {
    return KLMotionDispatcher::sharedMotionDispatcher()->getMotionValue();
}

} // namespace keel
